#pragma once
// What the descriptor tests share: a fake DTM whose parameter descriptions
// the test sets by id, and a factory over its parameter access.
#include "fixtures/FakeDtm.h"
#include "platform/satellite/IParameterAccess.h"
#include "ui/descriptors/ParameterDescriptionFactory.h"

#include <gtest/gtest.h>

#include "platform/system/TextConversion.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <memory>
#include <string>

// A description the DTM's ControlData builder wrote, stored as "<kind>-<name>.xml".
inline std::wstring StoredDescription(const std::string& file) {
    std::ifstream stored(std::string(ZELMAR_SOURCE_DIR) + "/tests/fixtures/descriptions/" + file, std::ios::binary);
    std::stringstream bytes;
    bytes << stored.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << file;
    return Utf8ToWide(bytes.str());
}

// A description with a valid timestamp and the given attributes and children.
inline std::wstring Described(const std::wstring& attributes, const std::wstring& children = L"") {
    return L"<ControlData timestamp='  10  20  30   0' " + attributes + L">" + children + L"</ControlData>";
}

class DescriptorTest : public ::testing::Test {
protected:
    DescriptorTest() {
        fixtures::FakeDtmScript script;
        script.parameterDescription = [this](LONG, LONG id) {
            const auto found = descriptions.find(id);
            return found != descriptions.end() ? found->second : fixtures::FakeDtmScript::Description{};
        };
        dtm = fixtures::FakeDtm::Create(script);
        dtm->Dtm()->QueryInterface(IParameterAccess::kIid, reinterpret_cast<void**>(access.Put()));
        factory = std::make_unique<CParameterDescriptionFactory>(access.Get());
    }
    ~DescriptorTest() override { factory.reset(); }

    void Describe(LONG id, LONG kind, std::wstring text) { descriptions[id] = {kind, std::move(text), S_OK}; }
    std::size_t Asked() const { return dtm->CallsOf(L"GetParameterDescription").size(); }
    // The descriptor of the kind for a description (created fresh under a new id).
    template <class Descriptor> Descriptor* Make(LONG kind, const std::wstring& text) {
        Describe(++m_lastId, kind, text);
        return dynamic_cast<Descriptor*>(factory->GetParameterDescription(2, m_lastId));
    }

    std::map<LONG, fixtures::FakeDtmScript::Description> descriptions;
    std::shared_ptr<fixtures::FakeDtm> dtm;
    ComPtr<IParameterAccess> access;
    std::unique_ptr<CParameterDescriptionFactory> factory;

private:
    LONG m_lastId = 1000;
};
