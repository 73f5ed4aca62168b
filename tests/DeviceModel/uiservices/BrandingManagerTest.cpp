// The branding file: path resolution, the DTM information with every device
// type, identification documents, pictures by device-type name (compared as
// given, apostrophes and all), and what a failed load keeps.
#include "DeviceModel/uiservices/BrandingManager.h"

#include "fixtures/TempFolder.h"
#include "framework/LogCapture.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Runs CBrandingManager on small branding files written to a temporary folder. Initialize loads a
// file, after which the getters answer from that document: paths completed with the library folder
// given to the constructor, identification nodes, and the DTM information with the device types of
// the file merged in. The information text is also kept per file content and shared between
// managers, so one test uses several managers and a second thread. Names containing apostrophes
// are part of the data, because they have to be compared as plain text.
constexpr const char* kBranding =
    "<DTMBrandingData xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    "<DTMInformationXML><FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo name='Test DTM'>"
    "<DtmDeviceTypes><fdt:DtmDeviceType "
    "name='Existing'/></DtmDeviceTypes></DtmInfo></FDT></DTMInformationXML>"
    "<SupportedDeviceTypes>"
    "<DeviceType name='Model A'><DeviceTypeInfoXML><fdt:DtmDeviceType name='A'/></DeviceTypeInfoXML>"
    "<DTMDeviceIdentInfoXML protocolId='HART'><FDT id='a-hart'/></DTMDeviceIdentInfoXML>"
    "<DevicePicture path='pictures\\a.bmp'/><DeviceIcon path='D:\\icons\\a.ico'/></DeviceType>"
    "<DeviceType name=\"Model 'B'\"><DeviceTypeInfoXML><fdt:DtmDeviceType name='B'/></DeviceTypeInfoXML>"
    "<DTMDeviceIdentInfoXML protocolId='HART'><FDT id='b-hart'/></DTMDeviceIdentInfoXML>"
    "<DTMDeviceIdentInfoXML protocolId=\"P'2\"><FDT id='b-p2'/></DTMDeviceIdentInfoXML>"
    "<DevicePicture path=''/><LargeDevicePicture path='large\\b.bmp'/><DeviceIcon/></DeviceType>"
    "</SupportedDeviceTypes>"
    "<CompanyLogo path='images\\logo.bmp'/><AboutFile path='C:\\Dtm\\about.htm'/>"
    "</DTMBrandingData>";

class BrandingManagerTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this function; the calling test goes on with a manager that has
    // no document.
    void Load(const char* content) {
        ASSERT_TRUE(m_manager.Initialize(m_folder.Write("DTMInfo.xml", content)));
    }

    TempFolder m_folder;
    CBrandingManager m_manager{L"/opt/dtm/bin/"};
};

TEST_F(BrandingManagerTest, PathsAreTakenFromTheLibraryFolderUnlessTheyCarryADrive) {
    Load(kBranding);
    // The relative path gets the library folder in front and its backslashes turned into slashes;
    // the path with a drive on the next line stays exactly as written.
    EXPECT_EQ(m_manager.GetCompanyLogoPath(), L"/opt/dtm/bin/images/logo.bmp");
    EXPECT_EQ(m_manager.GetAboutFilePath(), L"C:\\Dtm\\about.htm");
    EXPECT_EQ(m_manager.GetDevicePicturePath(L"Model A"), L"/opt/dtm/bin/pictures/a.bmp");
    EXPECT_EQ(m_manager.GetDeviceIconPath(L"Model A"), L"D:\\icons\\a.ico");
    // The element of Model 'B' has a path attribute, but an empty one. It is still resolved and
    // gives the library folder, unlike a missing attribute, which gives an empty string.
    EXPECT_EQ(m_manager.GetDevicePicturePath(L"Model 'B'"), m_manager.MakeAbsolutePath(L""));
    // A search backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the end of the path open.
    EXPECT_EQ(m_manager.MakeAbsolutePath(L"").rfind(L"/opt/dtm/bin", 0), 0u);
    // The first large picture of the file, whichever device type holds it.
    EXPECT_EQ(m_manager.GetLargeDevicePicturePath(L""), L"/opt/dtm/bin/large/b.bmp");
    EXPECT_EQ(m_manager.GetLargeDevicePicturePath(L"Model 'B'"), L"/opt/dtm/bin/large/b.bmp");
    // Missing element or path attribute, unknown device type: empty.
    EXPECT_EQ(m_manager.GetLargeDevicePicturePath(L"Model A"), L"");
    EXPECT_EQ(m_manager.GetDeviceIconPath(L"Model 'B'"), L"");
    // The beginning of a name is not enough; the whole name has to match.
    EXPECT_EQ(m_manager.GetDevicePicturePath(L"Model"), L"");
    // Pasted into an XPath condition, this text would be true for every device type. Compared as a
    // name, it matches none.
    EXPECT_EQ(m_manager.GetDevicePicturePath(L"Model A' or '1'='1"), L"");
}

TEST_F(BrandingManagerTest, TheDTMInformationListsEveryDeviceTypeAfterTheExistingOnes) {
    Load(kBranding);
    const XmlNode information = m_manager.GetDTMInformation();
    ASSERT_TRUE(information);
    std::vector<std::wstring> names;
    for (const XmlNode& type : information.SelectNodes(L"./DtmInfo/DtmDeviceTypes/*"))
        names.push_back(type.GetAttribute(L"name").value_or(L""));
    // The entry already in the DTM information stays first, and the device types follow in the
    // order of the file.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Existing", L"A", L"B"}));
    // A copy: the branding document does not grow.
    EXPECT_EQ(m_manager.GetDTMInformation().SelectNodes(L"./DtmInfo/DtmDeviceTypes/*").Length(), 3u);
}

// Two things are missing here: the DtmInfo has no device type list yet, and the second device type
// has no description. The first still gets into the text, the second causes the log record.
constexpr const char* kBrokenType =
    "<DTMBrandingData xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DTMInformationXML>"
    "<FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo/></FDT></DTMInformationXML>"
    "<SupportedDeviceTypes><DeviceType name='A'><DeviceTypeInfoXML><fdt:DtmDeviceType name='A'/>"
    "</DeviceTypeInfoXML></DeviceType><DeviceType name='broken'/></SupportedDeviceTypes></DTMBrandingData>";

// The text is made once per file content and process, and is the node's
// text; a file whose device type lacks its description is logged on every
// request, by every manager, whether the text was made or kept.
TEST_F(BrandingManagerTest, TheInformationTextIsKeptPerFileAndAFailureLoggedOnEveryRequest) {
    const LogCapture log;
    // The managers "broken" and "again" load the same content from files with different names,
    // which shows that the kept text depends on the content and not on the path.
    CBrandingManager broken{L"/opt/dtm/bin/"}, again{L"/opt/dtm/bin/"}, good{L"/opt/dtm/bin/"};
    ASSERT_TRUE(broken.Initialize(m_folder.Write("broken.xml", kBrokenType)));
    ASSERT_TRUE(good.Initialize(m_folder.Write("good.xml", kBranding)));
    // The first request for this content, so the text is made here. Its single log record is the
    // pattern for all later ones.
    const std::wstring brokenText = broken.GetDTMInformation().Xml();
    const std::vector<LogCapture::Record> once = log.Records();
    ASSERT_EQ(once.size(), 1u);
    EXPECT_NE(brokenText.find(L"name=\"A\""), std::wstring::npos);

    std::wstring onThread;
    // The second thread shows that the failure is logged there too and not only where the text was
    // made. It is joined at once, so its record is in the log before the next request.
    std::thread([&] {
        ASSERT_TRUE(again.Initialize(m_folder.Write("copy.xml", kBrokenType)));
        onThread = again.GetDTMInformationText();
    }).join();
    const std::wstring goodText = good.GetDTMInformationText();
    EXPECT_EQ(goodText, good.GetDTMInformation().Xml());
    EXPECT_EQ(broken.GetDTMInformationText(), brokenText);
    EXPECT_EQ(broken.GetDTMInformationText(), brokenText);
    EXPECT_EQ(onThread, brokenText);
    EXPECT_NE(goodText, brokenText);
    // The node request, the thread's, two text requests: one record each, all alike.
    EXPECT_EQ(log.Records(), std::vector<LogCapture::Record>(4, once[0]));

    // The same file rewritten gives its new text.
    ASSERT_TRUE(broken.Initialize(m_folder.Write("broken.xml", kBranding)));
    // Same path, new content: the manager must give the text of the good file and not the one kept
    // for the old content.
    EXPECT_EQ(broken.GetDTMInformationText(), goodText);
    // Still 4, because making or reusing the text of a complete file logs nothing.
    EXPECT_EQ(log.Records().size(), 4u);
    // A manager that never loaded a file answers with an empty text.
    EXPECT_EQ(CBrandingManager(L"/opt").GetDTMInformationText(), L"");
}

TEST_F(BrandingManagerTest, WithoutDeviceTypeListTheInformationGetsOne) {
    Load(
        "<DTMBrandingData xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DTMInformationXML>"
        "<FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo/></FDT></DTMInformationXML>"
        "<SupportedDeviceTypes><DeviceType name='A'><DeviceTypeInfoXML><fdt:DtmDeviceType name='A'/>"
        "</DeviceTypeInfoXML></DeviceType><DeviceType name='broken'/><DeviceType name='C'><DeviceTypeInfoXML>"
        "<fdt:DtmDeviceType "
        "name='C'/></DeviceTypeInfoXML></DeviceType></SupportedDeviceTypes></DTMBrandingData>");
    const XmlNode information = m_manager.GetDTMInformation();
    const XmlNode list = information.SelectSingleNode(L"./DtmInfo/DtmDeviceTypes");
    ASSERT_TRUE(list);
    // The new list takes the namespace of the information document it is put into, not that of the
    // device type entries, which use the fdt prefix.
    EXPECT_EQ(list.NamespaceUri(), L"x-schema:DTMInformationSchema.xml");
    // A device type without description ends the list there.
    ASSERT_EQ(list.ChildNodes().Length(), 1u);
    EXPECT_EQ(list.FirstChild().GetAttribute(L"name"), L"A");
}

TEST_F(BrandingManagerTest, IdentificationIsFoundByNameAndProtocolAsGiven) {
    Load(kBranding);
    // Name and protocol must both match exactly: "hart" does not find "HART", and P'2 exists for
    // Model 'B' only. The last name is written like a piece of XPath and must find nothing.
    const struct {
        const wchar_t* name;
        const wchar_t* protocol;
        const wchar_t* id; // null: nothing found
    } cases[] = {
        {L"Model A", L"HART", L"a-hart"}, {L"Model 'B'", L"HART", L"b-hart"},
        {L"Model 'B'", L"P'2", L"b-p2"},  {L"Model A", L"P'2", nullptr},
        {L"Model A", L"hart", nullptr},   {L"']|//FDT|x['", L"HART", nullptr},
    };
    for (const auto& c : cases) {
        const XmlNode ident = m_manager.GetDeviceIdentInformation(c.name, c.protocol);
        if (c.id)
            EXPECT_EQ(ident.GetAttribute(L"id"), c.id) << WideToUtf8(c.name);
        else
            EXPECT_FALSE(ident) << WideToUtf8(c.name);
    }
}

TEST_F(BrandingManagerTest, AFailedLoadAnswersFalseAndKeepsAnEarlierDocument) {
    // Before the first load the getters answer with an empty string or an empty node instead of
    // failing.
    EXPECT_EQ(m_manager.GetCompanyLogoPath(), L"");
    EXPECT_FALSE(m_manager.GetDTMInformation());
    EXPECT_FALSE(m_manager.Initialize(m_folder.File("missing.xml")));
    // Well-formed XML is not enough; a document with another root element is refused.
    EXPECT_FALSE(m_manager.Initialize(m_folder.Write("other.xml", "<Other/>")));
    EXPECT_EQ(m_manager.GetAboutFilePath(), L"");
    Load(kBranding);
    // An unclosed element, a wrong root and an empty file, each tried while a good document is
    // loaded.
    for (const char* bad : {"<DTMBrandingData>", "<Other/>", ""})
        EXPECT_FALSE(m_manager.Initialize(m_folder.Write("bad.xml", bad))) << bad;
    // The path still comes from the good file, so a failed load has not replaced the document.
    EXPECT_EQ(m_manager.GetAboutFilePath(), L"C:\\Dtm\\about.htm");
}

} // namespace
