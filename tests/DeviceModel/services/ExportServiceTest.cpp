// DTM variables in the FDT parameter document: what export writes per value
// type, and what import applies, skips and refuses.
#include "DeviceModel/services/ExportServiceBase.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DeviceModel/services/AuditService.h"
#include "DeviceModel/services/Parameters.h"
#include "framework/FrameworkDoubles.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The smallest document the tests export into. DtmDevice is the parent under which
// ExportedVariables is expected, and the fdt prefix is the one the tests' queries use.
constexpr wchar_t kDocument[] = L"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice/></FDT>";

// The ids run without gaps from 1 to 9, so loops can walk them. kMissing has to stay last: no
// parameter is created for it, and it serves as the end of the loop in Fill.
enum Id : std::int32_t { kLevel = 1, kRatio, kMode, kStatus, kTag, kMade, kWide, kWideBits, kMissing };

// Holds two data sets with the same parameters, offline under id 1 and online under id 2, with the
// online one selected. Export and import have to work on the offline set all the same and leave
// the selection at 2, which the tests check by giving the two sets different values.
class ExportServiceTest : public ::testing::Test {
protected:
    ExportServiceTest() {
        GetLanguageSupport().Clear();
        // The table is cleared and gets just these three texts. Other keys have no entry, which is
        // why the tests expect texts such as "##mbar" with the marks in front.
        GetLanguageSupport().SetText(L"EXPORT_SERVICE_UNKNOWN_PARAM", L"Unknown parameter ");
        GetLanguageSupport().SetText(L"EXPORT_SERVICE_ERROR_SETTING_PARAM", L"Not set: ");
        GetLanguageSupport().SetText(L"EXPORT_SERVICE_ERROR_SETTING_PARAM_UNKNOWN_REASON", L"Not set");
        for (CVirtualMemory* dataSet : {&m_offline, &m_online})
            Fill(*dataSet);
        m_parameters.AddMemory(&m_offline, 1);
        m_parameters.AddMemory(&m_online, 2);
        m_parameters.SelectById(2);
        m_document.LoadXml(kDocument);
    }

    void Fill(CVirtualMemory& dataSet) {
        CParameterFactory factory(&dataSet, nullptr);
        factory.CreateNumericParameter(kLevel, L"Level", EUInt8)->SetUnit(L"mbar");
        // Ratio alone gets a range. Level has none, so its export must lack a Ranges element, and
        // its upper limit on import is that of an 8-bit unsigned number, 255.
        factory.CreateNumericParameter(kRatio, L"Ratio", EFloat)->AddRange(0, 100);
        CEnumParameter* mode = factory.CreateEnumParameter(kMode, L"Mode", EEnum8);
        mode->AddPossibleValue(1, L"MODE_ON", L"");
        mode->AddPossibleValue(2, L"MODE_OFF", L"");
        CBitEnumParameter* status = factory.CreateBitEnumParameter(kStatus, L"Status", EBitEnum8);
        status->AddBit(1, L"BIT_ONE", L"");
        status->AddBit(4, L"BIT_FOUR", L"");
        factory.CreateStringParameter(kTag, L"Tag", EAscii, 8);
        factory.CreateDateParameter(kMade, L"Made");
        // The two 16-bit parameters are there to show that export leaves them out.
        factory.CreateEnumParameter(kWide, L"Wide", EEnum16);
        factory.CreateBitEnumParameter(kWideBits, L"WideBits", EBitEnum16);
        // Fill runs once per data set but both share one lookup, so the HasID check keeps the
        // second run from adding the same names again.
        for (std::int32_t id = kLevel; id < kMissing; ++id)
            if (!m_lookup.HasID(id))
                m_lookup.AddName(id, dataSet.GetParameter(id)->GetName());
    }
    void ExportAll() {
        // The bound includes kMissing, so nine ids go into the list. The two 16-bit parameters and
        // the missing one yield no variable, which leaves the six counted at the end of the export
        // test.
        for (std::uint32_t id = kLevel; id <= kMissing; ++id)
            m_service.AddExportedParameter(id);
    }
    // ASSERT_TRUE needs a function returning void and leaves only this helper: after a refused
    // value the calling test is marked failed but runs on.
    static void Set(CVirtualMemory& dataSet, std::int32_t id, const std::wstring& text) {
        std::wstring error;
        ASSERT_TRUE(dataSet.GetParameter(id)->SetFromEngineeringValue(text, error)) << error;
    }
    std::wstring Value(CVirtualMemory& dataSet, std::int32_t id) {
        return dataSet.GetParameter(id)->GetEngineeringValue();
    }
    // Gives an empty node when no variable has that name, which Attribute can take.
    XmlNode Variable(const std::wstring& name) const {
        return m_document.SelectSingleNode(L"//fdt:DtmVariable[@name='" + name + L"']");
    }
    static std::wstring Attribute(const XmlNode& node, const std::wstring& path, const std::wstring& name) {
        const XmlNode found = node ? node.SelectSingleNode(path) : XmlNode();
        return found ? found.GetAttribute(name).value_or(L"<none>") : L"<no node>";
    }

    test::TestCommonServices m_services{&m_lookup};
    CLookupService m_lookup;
    test::RecordingNotification m_notification;
    CVirtualMemory m_offline{nullptr, &m_services, L"OfflineParameters", false};
    CVirtualMemory m_online{nullptr, &m_services, L"OnlineParameters", true};
    CParameters m_parameters;
    CAuditService m_audit{&m_services, &m_notification};
    // Works on the members above through pointers, so it must stay declared after them.
    CExportServiceBase m_service{&m_parameters, &m_audit, &m_services, &m_notification};
    XmlDocument m_document;
};

TEST_F(ExportServiceTest, EachValueTypeIsWrittenFromTheOfflineDataSet) {
    ExportAll();
    Set(m_offline, kLevel, L"7");
    // The online value differs from the offline 7 on purpose: a NumberData of 7 shows which data
    // set was read.
    Set(m_online, kLevel, L"9");
    Set(m_offline, kMode, L"2");
    Set(m_offline, kStatus, L"4");
    Set(m_offline, kTag, L"PT-1");
    m_service.ExportVariables(&m_document);

    // Export reads the offline set, id 1, while the online set is selected, so this checks that
    // the selection is 2 again afterwards.
    EXPECT_EQ(m_parameters.GetCurrentId(), 2u);
    EXPECT_EQ(
        Attribute(m_document.DocumentElement(), L"DtmDevice/ExportedVariables/fdt:DtmVariables", L"name"),
        L"DTM Variables");
    struct Case {
        const wchar_t* name;
        // Relative to the variable's own element, as Attribute starts its search there.
        const wchar_t* path;
        const wchar_t* attribute;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"Level", L"fdt:Value/fdt:Variant", L"dataType", L"int"},
        {L"Level", L"fdt:Value/fdt:Variant", L"byteLength", L"1"},
        {L"Level", L"fdt:Value/fdt:Variant/fdt:NumberData", L"number", L"7"},
        {L"Level", L"fdt:Unit/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry", L"name", L"##mbar"},
        {L"Level", L"fdt:StatusInformation", L"writeAccess", L"0"},
        {L"Level", L"fdt:StatusInformation/fdt:EnumeratorEntry", L"index", L"0"},
        {L"Ratio", L"fdt:Value/fdt:Variant", L"dataType", L"float"},
        {L"Ratio", L"fdt:Ranges/fdt:Range/fdt:LowerRange/fdt:NumberData", L"number", L"0.00"},
        {L"Ratio", L"fdt:Ranges/fdt:Range/fdt:UpperRange/fdt:NumberData", L"number", L"100.00"},
        {L"Mode", L"fdt:Value/fdt:Variant", L"dataType", L"enumerator"},
        {L"Mode", L"fdt:Value/fdt:Variant/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry", L"name",
         L"MODE_OFF"},
        {L"Mode",
         L"fdt:Value/fdt:Variant/fdt:EnumeratorVariable/fdt:EnumeratorEntries/"
         L"fdt:EnumeratorEntry[@index='1']",
         L"name", L"MODE_ON"},
        {L"Status", L"fdt:Value/fdt:Variant", L"dataType", L"bitEnumerator"},
        {L"Status", L"fdt:Value/fdt:Variant/fdt:BitEnumeratorVariable/fdt:BitVariable/fdt:EnumeratorEntry",
         L"name", L"BIT_FOUR"},
        {L"Status",
         L"fdt:Value/fdt:Variant/fdt:BitEnumeratorVariable/fdt:EnumeratorEntries/"
         L"fdt:EnumeratorEntry[@name='BIT_FOUR']",
         L"index", L"4"},
        {L"Tag", L"fdt:Value/fdt:Variant/fdt:StringData", L"string", L"PT-1"},
        {L"Tag", L"fdt:Value/fdt:Variant", L"dataType", L"ascii"},
        {L"Made", L"fdt:Value/fdt:Variant", L"dataType", L"date"},
    };
    // EXPECT rather than ASSERT, so one run reports each wrong row, with its name and path.
    for (const Case& c : cases)
        EXPECT_EQ(Attribute(Variable(c.name), c.path, c.attribute), c.expected) << c.name << " " << c.path;
    // Child order: value, unit, status; no ranges for a number without bounds.
    EXPECT_EQ(Variable(L"Level").FirstChild().BaseName(), L"Value");
    EXPECT_EQ(Variable(L"Level").LastChild().BaseName(), L"StatusInformation");
    EXPECT_FALSE(Variable(L"Level").SelectSingleNode(L"fdt:Ranges"));
    // The 16-bit classes and an id without parameter give no variable.
    EXPECT_EQ(m_document.SelectNodes(L"//fdt:DtmVariable").Length(), 6u);
}

TEST_F(ExportServiceTest, ValueOutsideItsRangesIsExportedAsInvalidZero) {
    m_service.AddExportedParameter(kRatio);
    // Set through the value wrapper, not as text. 250 lies above the upper bound of 100 given in
    // Fill, and the export must show 0 with the invalid flag instead of 250.
    m_offline.GetPrimitiveParameter(kRatio)->GetValueWrapper()->SetFloat(250.0f);
    m_service.ExportVariables(&m_document);
    EXPECT_EQ(Attribute(Variable(L"Ratio"), L".", L"statusFlag"), L"invalid");
    EXPECT_EQ(Attribute(Variable(L"Ratio"), L"fdt:Value/fdt:Variant/fdt:NumberData", L"number"), L"0");
}

TEST_F(ExportServiceTest, ListIsKeptWithoutDuplicatesAndAnEmptyOneRemovesOldVariables) {
    EXPECT_TRUE(m_service.AddExportedParameter(kLevel));
    EXPECT_FALSE(m_service.AddExportedParameter(kLevel));
    m_service.ExportVariables(&m_document);
    // The second export has to replace the first: appending would give two ExportedVariables
    // elements.
    m_service.ExportVariables(&m_document);
    EXPECT_EQ(m_document.SelectNodes(L"//ExportedVariables").Length(), 1u);
    EXPECT_EQ(m_document.SelectNodes(L"//fdt:DtmVariable").Length(), 1u);

    // Has an empty list and no audit service. Exporting it removes what m_service wrote before,
    // rather than leaving old variables in the document.
    CExportServiceBase empty(&m_parameters, nullptr, &m_services, &m_notification);
    empty.ExportVariables(&m_document);
    EXPECT_FALSE(m_document.SelectSingleNode(L"//ExportedVariables"));
    // There is no expectation to check; the call just has to return when given no document.
    empty.ExportVariables(nullptr);
}

TEST_F(ExportServiceTest, DeviceRepliesOnTheWorkerThreadStayInTheOnlineDataSetDuringExport) {
    m_service.AddExportedParameter(kLevel);
    Set(m_offline, kLevel, L"7");
    // Plays the device: it keeps writing Level into the selected data set. That is the online one
    // except while export or import has switched to the offline set, so a write slipping into that
    // window would replace the 7 checked at the end. The value wraps from 255 to 0.
    std::jthread worker([this](const std::stop_token& stop) {
        for (BYTE value = 0; !stop.stop_requested(); ++value) {
            // Taken anew for each write and released after it, so that the main thread gets its
            // turn between two writes.
            CAutoLock lock(m_parameters.GetCriticalSection());
            m_parameters.WriteValue(kLevel, std::vector<BYTE>{value});
        }
    });
    for (int round = 0; round < 100; ++round) {
        m_service.ExportVariables(&m_document);
        // Import cannot change Level by itself here: the exported variable carries writeAccess 0,
        // and such variables are skipped.
        m_service.ImportVariables(&m_document);
    }
    // The jthread would stop and join on its own at the end of the test, but the offline value is
    // read before that, so the worker has to be finished here.
    worker.request_stop();
    worker.join();
    EXPECT_EQ(Value(m_offline, kLevel), L"7");
}

TEST_F(ExportServiceTest, ImportAppliesExportedValuesToTheOfflineDataSetWithAnAuditEvent) {
    m_service.AddExportedParameter(kLevel);
    m_service.AddExportedParameter(kTag);
    // Both are needed for an audit entry: the frame must accept the transaction and the service
    // must be enabled.
    m_notification.SetAuditTrail(true);
    m_audit.Enable();
    Set(m_offline, kLevel, L"3");
    Set(m_offline, kTag, L"OLD");
    m_service.ExportVariables(&m_document);
    m_document.SelectSingleNode(L"//fdt:DtmVariable[@name='Level']//fdt:NumberData")
        .SetAttribute(L"number", L"42");
    m_document.SelectSingleNode(L"//fdt:DtmVariable[@name='Tag']//fdt:StringData")
        .SetAttribute(L"string", L"NEW");
    // Export wrote writeAccess 0, which import skips without an error. Without this change the
    // edited values would not be applied.
    for (const XmlNode& status : m_document.SelectNodes(L"//fdt:StatusInformation"))
        status.SetAttribute(L"writeAccess", L"1");

    m_service.ImportVariables(&m_document);

    EXPECT_EQ(Value(m_offline, kLevel), L"42");
    // The tag holds 8 characters, so "NEW" comes back followed by five null characters. The
    // explicit length matters: without it the string would end at the first null.
    EXPECT_EQ(Value(m_offline, kTag), std::wstring(L"NEW\0\0\0\0\0", 8));
    // The online set never received a value, so it still reads 0; 42 here would mean that import
    // wrote to the selected set.
    EXPECT_EQ(Value(m_online, kLevel), L"0");
    EXPECT_EQ(m_parameters.GetCurrentId(), 2u);
    EXPECT_TRUE(m_notification.Errors().empty());
    const std::vector<std::wstring> audit = m_notification.Audit();
    ASSERT_FALSE(audit.empty());
    EXPECT_NE(audit[1].find(L"Level"), std::wstring::npos);
}

TEST_F(ExportServiceTest, ImportSkipsAndRefusesVariablesOneByOne) {
    // Only Level and Mode are put on the list. Ratio exists and has a name, but import refuses it
    // because it is not listed.
    m_service.AddExportedParameter(kLevel);
    m_service.AddExportedParameter(kMode);
    struct Case {
        const wchar_t* name;
        const wchar_t* status; // null: no status information
        const wchar_t* value;
        const wchar_t* signal; // null: no error message
    };
    // The first two rows are skipped silently, the others each give one error. "Nobody" matches no
    // parameter name, Ratio is reported by its id 2, Mode defines only 1 and 2 and so refuses 9,
    // and 300 does not fit Level's 8 bits.
    const Case cases[] = {
        {L"Level", L"writeAccess='0'", L"5", nullptr},
        {L"Level", nullptr, L"5", nullptr},
        {L"Level", L"writeAccess='yes'", L"5", L"Not set"},
        {L"Nobody", L"writeAccess='1'", L"5", L"Not set: "},
        {L"Ratio", L"writeAccess='1'", L"5", L"Unknown parameter 2"},
        {L"Mode", L"writeAccess='1'", L"9", L"##ENUMPARAMETER_VALUE_NOT_DEFINED"},
        {L"Level", L"writeAccess='1'", L"300", L"##EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE"},
    };
    for (const Case& c : cases) {
        const std::wstring status =
            c.status ? std::wstring(L"<fdt:StatusInformation ") + c.status + L"/>" : std::wstring();
        // Carries the value both as a number and as an enumerator index, so the same text serves
        // Level, Ratio and Mode.
        const std::wstring value =
            std::wstring(L"<fdt:Value><fdt:Variant><fdt:NumberData number='") + c.value +
            L"'/><fdt:EnumeratorVariable><fdt:Variable><fdt:EnumeratorEntry index='" + c.value +
            L"'/></fdt:Variable></fdt:EnumeratorVariable></fdt:Variant></fdt:Value>";
        XmlDocument document;
        ASSERT_TRUE(
            document.LoadXml(std::wstring(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice>"
                                          L"<ExportedVariables><fdt:DtmVariables><fdt:DtmVariable name='") +
                             c.name + L"'>" + value + status +
                             L"</fdt:DtmVariable></fdt:DtmVariables></ExportedVariables></DtmDevice></FDT>"));
        // The notification collects errors over all rows, so each row is judged by how many it
        // adds.
        const std::size_t before = m_notification.Errors().size();
        m_service.ImportVariables(&document);
        const std::vector<std::wstring> errors = m_notification.Errors();
        if (c.signal == nullptr) {
            EXPECT_EQ(errors.size(), before) << c.name;
        } else {
            ASSERT_EQ(errors.size(), before + 1) << c.name;
            // A prefix test: rfind starting at 0 can match only at the beginning, so the message
            // may go on after the expected text.
            EXPECT_EQ(errors.back().rfind(c.signal, 0), 0u) << c.name << ": " << errors.back();
        }
        // Checked after each row, since no row may change Level, neither the skipped ones nor the
        // refused 300.
        EXPECT_EQ(Value(m_offline, kLevel), L"0");
    }
    // Of all the rows only the refused Mode value also leaves this record in the log.
    EXPECT_EQ(m_services.logger.Count(LogLevel::Error, L"Error setting enum parameter"), 1u);
}

} // namespace
