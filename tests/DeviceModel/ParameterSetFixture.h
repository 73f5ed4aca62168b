#pragma once
// A data set for parameter tests, with the language table reset so that
// missing texts show as "##" and their key.
#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "framework/foundation/LanguageSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test {

class ParameterSetFixture : public ::testing::Test {
protected:
    explicit ParameterSetFixture(const wchar_t* dataSetName = L"OfflineParameters", bool online = false)
        : m_dataSet(nullptr, nullptr, dataSetName, online) {}

    void SetUp() override {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
    }

    // Adds a parameter built from (data set, id, name, extra...); with `counted`
    // its change and receive notifications are counted.
    template <class P, class... Extra>
    P& AddParameter(std::int32_t id, const std::wstring& name, bool counted, Extra... extra) {
        auto parameter = std::make_unique<P>(&m_dataSet, id, name, extra...);
        auto& added = *parameter;
        m_dataSet.AddParameter(std::move(parameter), id);
        if (counted)
            added.AddEvaluation(std::make_unique<CountingEvaluation>(m_changes, m_received));
        return added;
    }

    static std::vector<BYTE> StoredBytes(CPrimitiveParameter& parameter) {
        const BYTE* value = parameter.GetRawValue();
        return {value, value + parameter.GetValueSize()};
    }

    CVirtualMemory m_dataSet;
    int m_changes = 0;
    int m_received = 0;
};

} // namespace test
