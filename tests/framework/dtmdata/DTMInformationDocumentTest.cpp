/*
 * Checks how a DTM information document is loaded, queried and extended. The fixture's Loaded()
 * hands the document a status and then a template, and Attribute() reads single values back from
 * the resulting XML by query. Braced values are translated during loading, so the shared language
 * texts have to be set first and are cleared after each fixture test. Failures are compared by
 * code: 526 for a load, 528, 549 and 551 for operations that lack something they need. The last
 * test applies the same classes to the installed branding file.
 */
#include "framework/dtmdata/DTMInformationDocumentImpl.h"

#include "framework/dtmdata/DeviceType.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/fdt/FdtProtocols.h"
#include "platform/system/TextConversion.h"

#include "fixtures/TempFolder.h"
#include "framework/CaughtException.h"
#include "framework/FrameworkDoubles.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace {
using test::CaughtFrom;
using test::CodeOf;

// The fragment declares the fdt prefix itself, so it parses alone for CDeviceType as well as
// embedded in kTemplate. Id and name are pasted in unescaped; an apostrophe, < or & in them would
// break the XML.
std::wstring DeviceType(const std::wstring& id, const std::wstring& name) {
    return L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' dtmDevTypeID='" + id +
           L"'><fdt:VersionInformation name='" + name +
           L"' vendor='Varnex' version='1.0' date='2026-01-01'/></fdt:DtmDeviceType>";
}

// Three device types under DtmDeviceTypes, one outside, and values to translate.
const std::wstring kTemplate =
    L"<?xml version='1.0'?>"
    L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<DtmInfo><fdt:VersionInformation name='{DTM_NAME}' vendor='{' version='{}' date='{NO_SUCH_KEY}' "
    L"extra='x{DTM_NAME}' tail='{DTM_NAME}x'/>"
    L"<FDTVersion major='1' minor='2' release='1' build='0'/>"
    L"<DtmDeviceTypes>" +
    DeviceType(L"A", L"Type A") + DeviceType(L"B", L"Type B") + DeviceType(L"C", L"Type C") +
    L"</DtmDeviceTypes></DtmInfo>"
    L"<Other>" +
    DeviceType(L"X", L"Outside") + L"</Other></FDT>";

class InformationDocument : public ::testing::Test {
protected:
    // Runs before any load, because LoadTemplate looks the keys up at once. The text for the empty
    // key makes the lookup of "{}" visible; without it that case could not be told from an unknown
    // key.
    void SetUp() override {
        GetLanguageSupport().SetText(L"DTM_NAME", L"Pressure DTM");
        GetLanguageSupport().SetText(L"", L"empty key");
    }
    // The language texts live outside the fixture, so they would otherwise remain for tests that
    // expect an untranslated key.
    void TearDown() override { GetLanguageSupport().Clear(); }

    // Reloads the one m_document, so a second call in a test replaces the earlier content and
    // earlier changes are gone. The status is set before the load. An exception from LoadTemplate
    // passes through to the caller, which the failure table relies on.
    CDTMInformationDocumentImpl& Loaded(const std::wstring& xml = kTemplate) {
        m_document.SetDTMStatus(&m_status);
        m_document.LoadTemplate(xml);
        return m_document;
    }
    // Needs a loaded document, since the optional is dereferenced unchecked. The marker keeps an
    // absent attribute apart from one that is present but empty, and with several matches the
    // first one counts.
    std::wstring Attribute(const std::wstring& query) {
        const XmlNode node = m_document.GetDocument()->SelectSingleNode(query);
        return node ? node.Text() : L"<missing>";
    }

    // Declared before the document that is given its address, so it is destroyed after it.
    test::StubDTMStatus m_status;
    CDTMInformationDocumentImpl m_document;
};

TEST_F(InformationDocument, CountsEveryDeviceTypeButAttachesOnlyThoseUnderDtmDeviceTypes) {
    CDTMInformationDocumentImpl& document = Loaded();
    // Three types under DtmDeviceTypes plus the one under Other give 4.
    EXPECT_EQ(document.GetDeviceTypeCount(), 4);
    const wchar_t* names[] = {L"Type A", L"Type B", L"Type C"};
    for (int position = 0; position < 3; ++position) {
        CDeviceType deviceType;
        ASSERT_TRUE(document.GetDeviceType(position, deviceType));
        EXPECT_EQ(deviceType.GetVerInfo_Name(), names[position]);
    }
    // Position 3 lies below the count of 4 but is still refused, because the fourth type is the
    // one outside DtmDeviceTypes. A loop up to GetDeviceTypeCount() therefore has to check the
    // result of GetDeviceType. A refused call leaves the target without a description.
    CDeviceType untouched;
    EXPECT_FALSE(document.GetDeviceType(3, untouched));
    EXPECT_FALSE(document.GetDeviceType(4, untouched));
    EXPECT_FALSE(document.GetDeviceType(-1, untouched));
    EXPECT_FALSE(untouched.HasDescription());

    // An attached device type changes the document itself.
    CDeviceType first;
    document.GetDeviceType(0, first);
    first.AddDeviceIcon(CDeviceType::kNoGraphicState, L"icon.ico");
    EXPECT_NE(document.GetXML().find(L"icon.ico"), std::wstring::npos);
}

TEST_F(InformationDocument, ContainsDeviceTypeComparesIdAndName) {
    CDTMInformationDocumentImpl& document = Loaded();
    // Both parts must match within one device type: id B with the name of C fails although each
    // exists in the template. The comparison of the id is case-sensitive, and X is not found even
    // though GetDeviceTypeCount includes it.
    const std::pair<std::wstring, bool> cases[] = {
        {DeviceType(L"B", L"Type B"), true},
        {DeviceType(L"B", L"Type C"), false},
        {DeviceType(L"b", L"Type B"), false},
        {DeviceType(L"X", L"Outside"), false},
    };
    for (const auto& [xml, contained] : cases)
        EXPECT_EQ(document.ContainsDeviceType(CDeviceType(xml, nullptr)), contained) << WideToUtf8(xml);
}

TEST_F(InformationDocument, LoadingTranslatesWholeBracedValues) {
    Loaded();
    // A value is translated when the braces enclose it entirely. "{DTM_NAME}" becomes "Pressure
    // DTM", while a lone "{" and values with an x before or after the braces stay as they are. An
    // unknown key is not an error: "{NO_SUCH_KEY}" comes out as "##NO_SUCH_KEY".
    const std::pair<const wchar_t*, const wchar_t*> values[] = {
        {L"@name", L"Pressure DTM"},  {L"@vendor", L"{"},          {L"@version", L"empty key"},
        {L"@date", L"##NO_SUCH_KEY"}, {L"@extra", L"x{DTM_NAME}"}, {L"@tail", L"{DTM_NAME}x"},
    };
    // The query takes direct children of DtmInfo, which keeps out the VersionInformation elements
    // nested in the device types.
    for (const auto& [attribute, text] : values)
        EXPECT_EQ(Attribute(std::wstring(L"//DtmInfo/fdt:VersionInformation/") + attribute), text)
            << WideToUtf8(attribute);
}

TEST_F(InformationDocument, LoadsATemplateFile) {
    const TempFolder folder;
    const std::wstring path = folder.Write("DTMInfo.xml", WideToUtf8(kTemplate));
    m_document.LoadTemplateFromFile(path);
    EXPECT_EQ(m_document.GetDeviceTypeCount(), 4);
    EXPECT_EQ(Attribute(L"//DtmInfo/fdt:VersionInformation/@name"), L"Pressure DTM");
    // The failed load also discards the document that the first load produced, so the old content
    // cannot be mistaken for the new.
    EXPECT_EQ(CodeOf([&] { m_document.LoadTemplateFromFile(folder.File("missing.xml")); }), 526);
    EXPECT_FALSE(m_document.GetDocument().has_value());
}

TEST_F(InformationDocument, FdtVersionUnderEachFrameVersion) {
    // FDTVersion has no attributes here, so whatever the queries find afterwards was written by
    // SetFdtVersion.
    const std::wstring empty =
        L"<FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo><FDTVersion/></DtmInfo></FDT>";
    // 9 occurs in none of the expected results, so an output that was not written would show.
    std::uint32_t major = 9, minor = 9, release = 9, build = 9;

    m_status.m_fdtVersion = 0;
    // With the frame at version 0 the release and build arguments are dropped: the attributes are
    // not even created.
    Loaded(empty).SetFdtVersion(1, 2, 1, 0);
    EXPECT_EQ(Attribute(L"//FDTVersion/@major"), L"1");
    EXPECT_EQ(Attribute(L"//FDTVersion/@minor"), L"2");
    EXPECT_EQ(Attribute(L"//FDTVersion/@release"), L"<missing>");
    // Under FDT 1.2 release and build read as 0 whatever the document holds.
    Loaded().GetFdtVersion(major, minor, release, build);
    EXPECT_EQ((std::array{major, minor, release, build}), (std::array<std::uint32_t, 4>{1, 2, 0, 0}));

    m_status.m_fdtVersion = 1;
    // The largest 32-bit unsigned value must survive both directions; a conversion through a
    // signed 32-bit number would turn it into -1.
    Loaded(empty).SetFdtVersion(4294967295u, 2, 1, 0);
    EXPECT_EQ(Attribute(L"//FDTVersion/@major"), L"4294967295");
    EXPECT_EQ(Attribute(L"//FDTVersion/@release"), L"1");
    EXPECT_EQ(Attribute(L"//FDTVersion/@build"), L"0");
    m_document.GetFdtVersion(major, minor, release, build);
    EXPECT_EQ((std::array{major, minor, release, build}),
              (std::array<std::uint32_t, 4>{4294967295u, 2, 1, 0}));

    // Without a status the frame counts as FDT 1.2.
    CDTMInformationDocumentImpl withoutStatus;
    withoutStatus.LoadTemplate(kTemplate);
    // Release 9 and build 10 are ignored, so the element ends up with 7 and 8 beside the
    // template's own release of 1, which the last check reads directly because GetFdtVersion
    // reports 0.
    withoutStatus.SetFdtVersion(7, 8, 9, 10);
    withoutStatus.GetFdtVersion(major, minor, release, build);
    EXPECT_EQ((std::array{major, minor, release, build}), (std::array<std::uint32_t, 4>{7, 8, 0, 0}));
    EXPECT_EQ(withoutStatus.GetDocument()->SelectSingleNode(L"//FDTVersion/@release").Text(), L"1");
}

TEST_F(InformationDocument, GetFdtVersionConvertsStrictly) {
    m_status.m_fdtVersion = 1;
    // Each text stands in the build attribute, the last of the four to be read. 4294967296 is one
    // more than 32 bits can hold and gets its own message, apart from malformed text.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", L"Input is empty"},
        {L"-1", L"Input format is not valid"},
        {L"2x", L"Input format is not valid"},
        {L"4294967296", L"Value is out of range"},
    };
    for (const auto& [build, details] : cases) {
        Loaded(L"<FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo><FDTVersion major='1' minor='2' "
               L"release='1' build='" +
               std::wstring(build) + L"'/></DtmInfo></FDT>");
        // Reset in each round, so that a release of 1 proves it was read in this round and not
        // left from the one before.
        std::uint32_t major = 0, minor = 0, release = 0, buildNumber = 0;
        const CBaseException error =
            CaughtFrom([&] { m_document.GetFdtVersion(major, minor, release, buildNumber); });
        EXPECT_EQ(error.GetCode(), 550) << WideToUtf8(build);
        EXPECT_EQ(error.GetDetails(), details);
        // What was read before the failure stays.
        EXPECT_EQ(release, 1u);
    }
    // A missing FDTVersion element is reported just like an empty value.
    Loaded(L"<FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo/></FDT>");
    std::uint32_t a, b, c, d;
    EXPECT_EQ(CaughtFrom([&] { m_document.GetFdtVersion(a, b, c, d); }).GetDetails(), L"Input is empty");
}

TEST_F(InformationDocument, SchemaPathsGoNewestFirstBehindTheVersionElements) {
    Loaded(L"<FDT xmlns='x-schema:DTMInformationSchema.xml' "
           L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo>"
           L"<fdt:VersionInformation name='n'/><FDTVersion major='1'/><DtmDeviceTypes/></DtmInfo></FDT>");
    // The first call has to create the DtmSchemaPaths container and the second has to reuse it:
    // three children plus one container make the 4 expected below.
    m_document.AddSchemaPath(L"HART", L"A");
    m_document.AddSchemaPath(L"PROFIBUS", L"B");
    const XmlNodeList children = m_document.GetDocument()->SelectNodes(L"//DtmInfo/*");
    ASSERT_EQ(children.Length(), 4u);
    EXPECT_EQ(children.Item(2).Name(), L"DtmSchemaPaths");
    // The container must belong to the document's default namespace; created without one, it would
    // be a different element to a namespace-aware reader.
    EXPECT_EQ(children.Item(2).NamespaceUri(), L"x-schema:DTMInformationSchema.xml");
    const XmlNodeList paths = m_document.GetDocument()->SelectNodes(L"//DtmSchemaPath/@fdt:path");
    ASSERT_EQ(paths.Length(), 2u);
    EXPECT_EQ(paths.Item(0).Text(), L"B");
    EXPECT_EQ(paths.Item(1).Text(), L"A");
    // Attribute() returns the first match, which is the path added last.
    EXPECT_EQ(Attribute(L"//DtmSchemaPath/@fdt:busCategory"), L"PROFIBUS");
}

TEST_F(InformationDocument, VersionInformationAndAddedDeviceTypes) {
    CDTMInformationDocumentImpl& document = Loaded();
    // The markup characters have to be escaped when stored, so that the same text is read back.
    document.SetVersionInformation(L"Name <&>", L"Vendor", L"2.0", L"2026-12-12");
    EXPECT_EQ(Attribute(L"//DtmInfo/fdt:VersionInformation/@name"), L"Name <&>");
    EXPECT_EQ(Attribute(L"//DtmInfo/fdt:VersionInformation/@date"), L"2026-12-12");

    const std::wstring before = document.GetXML();
    // A null device type is ignored without an exception, and the XML stays identical.
    document.AddDeviceType(nullptr);
    EXPECT_EQ(document.GetXML(), before);
    const CDeviceType added(DeviceType(L"D", L"Type D"), nullptr);
    document.AddDeviceType(&added);
    EXPECT_EQ(document.GetDeviceTypeCount(), 5);
    CDeviceType fourth;
    // The new type is appended behind A, B and C and so takes position 3, which was refused
    // before. The count of 5 still includes the outside one.
    ASSERT_TRUE(document.GetDeviceType(3, fourth));
    EXPECT_EQ(fourth.GetVerInfo_Name(), L"Type D");
}

TEST_F(InformationDocument, AFailedSecondLoadLeavesNoDocument) {
    Loaded();
    // The text is not well formed. The old document is given up even though no new one replaces
    // it, and GetXML then fails as if nothing had ever been loaded.
    EXPECT_EQ(CodeOf([&] { m_document.LoadTemplate(L"<FDT><unclosed></FDT>"); }), 526);
    EXPECT_FALSE(m_document.GetDocument().has_value());
    EXPECT_EQ(CodeOf([&] { m_document.GetXML(); }), 528);
}

TEST_F(InformationDocument, FailureTable) {
    const CDeviceType valid(DeviceType(L"A", L"Type A"), nullptr);
    const CDeviceType empty;
    std::uint32_t n = 0;
    CDTMInformationDocumentImpl none;
    CDeviceType target;
    // Has a root but neither DtmInfo nor DtmDeviceTypes, so the additions find no parent to insert
    // into.
    const std::wstring bare = L"<FDT xmlns='x-schema:DTMInformationSchema.xml'><Other/></FDT>";
    // The calls are stored and run later in the loop, one at a time. They capture by reference, so
    // the locals above must outlive the table. Cases using Loaded() start from a fresh document
    // and do not depend on their order.
    struct Case {
        const char* name;
        std::function<void()> call;
        int code;
    } cases[] = {
        {"GetXML without document", [&] { none.GetXML(); }, 528},
        {"SetFdtVersion without document", [&] { none.SetFdtVersion(1, 2, 0, 0); }, 551},
        {"GetFdtVersion without document", [&] { none.GetFdtVersion(n, n, n, n); }, 551},
        {"SetVersionInformation without document", [&] { none.SetVersionInformation(L"", L"", L"", L""); },
         551},
        {"GetDeviceTypeCount without document", [&] { none.GetDeviceTypeCount(); }, 549},
        {"GetDeviceType without document", [&] { none.GetDeviceType(0, target); }, 549},
        {"AddSchemaPath without document", [&] { none.AddSchemaPath(L"a", L"b"); }, 549},
        {"AddDeviceType without document", [&] { none.AddDeviceType(&valid); }, 549},
        {"AddDeviceType without DtmDeviceTypes", [&] { Loaded(bare).AddDeviceType(&valid); }, 549},
        {"AddDeviceType of an empty description", [&] { Loaded().AddDeviceType(&empty); }, 528},
        {"AddSchemaPath without DtmInfo", [&] { Loaded(bare).AddSchemaPath(L"a", L"b"); }, 549},
        {"LoadTemplate of a text that does not parse", [&] { Loaded(L"no XML"); }, 526},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOf(c.call), c.code) << c.name;
    // The failures carry the operation's own location.
    EXPECT_NE(CaughtFrom([&] { none.GetDeviceTypeCount(); })
                  .GetLocation()
                  .find(L"CDTMInformationDocumentImpl::GetDeviceTypeCount"),
              std::wstring::npos);
}

// Uses no fixture: a document straight from the factory has neither status nor template.
TEST(InformationDocumentFactory, CreatesAnEmptyDocument) {
    const std::unique_ptr<CDTMInformationDocument> document = CreateDTMInformationDocument();
    EXPECT_FALSE(document->GetDocument().has_value());
    EXPECT_EQ(test::CodeOf([&] { document->GetXML(); }), 528);
}
} // namespace

namespace {
TEST(InstalledInformation, TheBrandingFileDescribesThisTransmitter) {
    // Reads the real file from the source tree, so a change to the installed XML can fail this
    // test.
    const std::wstring path = Utf8ToWide(ZELMAR_SOURCE_DIR) + L"/install/XML/DTMInfo.xml";
    const XmlDocument branding = GetXMLLoader().LoadFromFile(path, false, GetNullNamespaceManager());
    const XmlNode information = branding.SelectSingleNode(L"/DTMBrandingData/DTMInformationXML/FDT");
    ASSERT_TRUE(information);
    // LoadTemplate takes text, so the FDT element is cut out of the branding file and serialized
    // again. No status is set; release and build would read as 0 regardless of the file, which is
    // why just major and minor are checked.
    CDTMInformationDocumentImpl document;
    document.LoadTemplate(information.Xml());
    std::uint32_t major = 0, minor = 0, release = 0, build = 0;
    document.GetFdtVersion(major, minor, release, build);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 2u);
    // Its labels are language keys.
    EXPECT_EQ(document.GetDocument()->SelectSingleNode(L"//DtmInfo/fdt:VersionInformation/@vendor").Text(),
              L"##DTMINFO_VENDOR");

    // Built from the whole branding document, not from the FDT part loaded above.
    const CDeviceType deviceType(branding.Xml(), nullptr);
    EXPECT_EQ(deviceType.GetManufacturerId(), 188u);
    EXPECT_EQ(deviceType.GetDeviceTypeId(), 127u);
    EXPECT_EQ(deviceType.GetVerInfo_Name(), L"Zelmar Pressure Transmitter");
    EXPECT_TRUE(deviceType.HasProtocol(kFdtHartProtocolId));
}
} // namespace
