// The method pages the user-interface tests answer are stored beside the
// fixtures; they must stay what the page built-ins write. With
// ZELMAR_WRITE_PAGES set, the test writes them anew instead.
#include "DeviceModel/methods/MethodTestBench.h"

#include "DeviceModel/methods/MethodVariableVM.h"
#include "DeviceModel/methods/PageBuiltIns.h"
#include "DeviceModel/methods/TimedBuiltIns.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "platform/system/TextConversion.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Builds on the source directory compiled in as a macro, so the result does not depend on where
// the test is started. The name may carry a subfolder: "answered/delay" gives
// <source>/tests/fixtures/pages/answered/delay.xml.
std::string PagePath(const std::string& name) {
    return std::string(ZELMAR_SOURCE_DIR) + "/tests/fixtures/pages/" + name + ".xml";
}

// The parameter's change time is the only part that differs between runs.
std::wstring WithFixedTimestamp(const std::wstring& page) {
    XmlDocument document;
    EXPECT_TRUE(document.LoadXml(page));
    for (const XmlNode& stamp : document.SelectNodes(L"//@timestamp"))
        stamp.SetNodeValue(L"  10  20  30   0");
    // What is returned is the document written out again after parsing, not the built-in's own
    // text. The stored pages are produced through this same path, so the two sides can be compared
    // byte for byte.
    return document.Xml();
}

class MethodPageFixtures : public test::MethodTestBench {
protected:
    void SetUp() override {
        test::MethodTestBench::SetUp();
        // The pages that ask for code_in look it up by name in m_locals, so the variable has to
        // exist before a test constructs them. The values 42 and 1.5 are part of what the stored
        // pages hold; changing either means writing the pages anew.
        CParameterFactory factory(&m_locals, nullptr);
        m_code = factory.CreateNumericParameter(1, L"code_in", EInt16);
        m_code->SetInt16(42);
        m_device.Primitive(test::kPressureValue).GetValueWrapper()->SetFloat(1.5f);
    }

    // Declared before m_locals, which is given its address: the buffer is built first and
    // destroyed last.
    CBinaryBuffer m_buffer;
    CMethodVariableVM m_locals{&m_buffer, nullptr, L"MethodLocalVariables"};
    CNumericParameter* m_code = nullptr; // the locals'
};

TEST_F(MethodPageFixtures, TheStoredPagesAreWhatThePageBuiltInsWrite) {
    // No method runs here and nothing is posted: a built-in has its page as soon as it is
    // constructed. Each one is a temporary whose text is kept in the table, next to the file name
    // it is stored under.
    const std::pair<std::string, std::wstring> pages[] = {
        {"acknowledge",
         CBuiltInAcknowledge(L"zero_Label", &m_environment, &m_locals, L"Apply %{0} bar?", {test::kPressureValue})
             .GetPageText()},
        {"select-from-list",
         CBuiltInSelectFromList(L"zero_Label", &m_environment, &m_locals, L"Pick the point", {}, L"4 mA;20 mA")
             .GetPageText()},
        {"device-value", CBuiltInGetDevVarValue(L"zero_Label", &m_environment, &m_locals, L"New pressure", {},
                                                m_device.Primitive(test::kPressureValue))
                             .GetPageText()},
        {"local-value",
         CBuiltInGetLocalVarValue(L"zero_Label", &m_environment, &m_locals, L"Enter the code", {}, L"code_in")
             .GetPageText()},
        {"delay", CBuiltInDelay(L"zero_Label", &m_environment, &m_locals, 3, L"Settling", {}).GetPageText()},
        {"display-dynamics",
         CBuiltInDisplayDynamics(L"zero_Label", &m_environment, &m_locals, L"Pressure %{0}", {test::kPressureValue})
             .GetPageText()},
    };
    // Only the presence of the variable counts; one set to an empty string also switches to
    // writing.
    const bool write = std::getenv("ZELMAR_WRITE_PAGES") != nullptr;
    for (const auto& [name, page] : pages) {
        const std::string text = WideToUtf8(WithFixedTimestamp(page));
        if (write) {
            // The temporary stream is flushed and closed at the end of the statement. Binary mode
            // here and in the read below keeps line ends from being translated on some platforms.
            std::ofstream(PagePath(name), std::ios::binary) << text;
            continue;
        }
        // A file that cannot be opened leaves the text empty, so a page without its stored file
        // fails the comparison under its name.
        std::ifstream file(PagePath(name), std::ios::binary);
        std::stringstream stored;
        stored << file.rdbuf();
        EXPECT_EQ(stored.str(), text) << name;
    }
}

// The pages as the user interface answered them (stored by its method proxy's test).
TEST_F(MethodPageFixtures, TheBuiltInsReadTheStoredAnswersAsTheUserGaveThem) {
    // The check for empty text names the absent file before the parser sees it. It is an EXPECT
    // because a gtest ASSERT cannot be used in a function that returns a value.
    const auto answer = [](const std::string& name) {
        std::ifstream file(PagePath("answered/" + name), std::ios::binary);
        std::stringstream stored;
        stored << file.rdbuf();
        EXPECT_FALSE(stored.str().empty()) << name;
        return Utf8ToWide(stored.str());
    };
    CBuiltInAcknowledge acknowledge(L"zero_Label", &m_environment, &m_locals, L"Apply?", {});
    acknowledge.ApplyResponse(answer("acknowledge"));
    EXPECT_EQ(acknowledge.GetAnswerCode(), CBuiltInUIBase::kAnswerOk);

    // Choices count from zero, so selection 1 is "20 mA".
    CBuiltInSelectFromList select(L"zero_Label", &m_environment, &m_locals, L"Pick", {}, L"4 mA;20 mA");
    select.ApplyResponse(answer("select-from-list"));
    EXPECT_EQ(select.GetAnswerCode(), CBuiltInUIBase::kAnswerOk);
    EXPECT_EQ(select.GetSelection(), 1u);

    CPrimitiveParameter& pressure = m_device.Primitive(test::kPressureValue);
    CBuiltInGetDevVarValue device(L"zero_Label", &m_environment, &m_locals, L"New pressure", {}, pressure);
    device.ApplyResponse(answer("device-value"));
    // Process has to follow ApplyResponse before the result code and the value are looked at. The
    // parameter starts at 1.5 from SetUp, so 2.5 can only come from the stored answer; in the same
    // way code_in goes from 42 to 7 below.
    device.Process();
    EXPECT_EQ(device.GetResultCode(), CBuiltInUIBase::kResultStored);
    EXPECT_FLOAT_EQ(pressure.GetValueWrapper()->GetFloat(), 2.5f);

    CBuiltInGetLocalVarValue local(L"zero_Label", &m_environment, &m_locals, L"Enter the code", {}, L"code_in");
    local.ApplyResponse(answer("local-value"));
    local.Process();
    EXPECT_EQ(local.GetResultCode(), CBuiltInUIBase::kResultStored);
    EXPECT_EQ(m_code->GetInt16(), 7);

    // The one stored answer here in which the user pressed cancel; it is read through the answer
    // code like an ok.
    CBuiltInDelay delay(L"zero_Label", &m_environment, &m_locals, 3, L"Settling", {});
    delay.ApplyResponse(answer("delay"));
    EXPECT_EQ(delay.GetAnswerCode(), CBuiltInUIBase::kAnswerCancel);
    CBuiltInDisplayDynamics dynamics(L"zero_Label", &m_environment, &m_locals, L"Pressure", {});
    dynamics.ApplyResponse(answer("display-dynamics"));
    EXPECT_EQ(dynamics.GetAnswerCode(), CBuiltInUIBase::kAnswerOk);
}

} // namespace
