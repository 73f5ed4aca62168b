// The path of a document to an FDT 1.2 frame: the document the DTM builds in
// FDT 1.2.1 form fails the frame's schema; after the FDT 1.2 adapter's filter
// it passes.
#include "framework/dtmdata/DTMInformationDocumentImpl.h"
#include "framework/dtmdata/DTMParameterDocumentImpl.h"
#include "framework/dtmdata/FdtVersionExtender.h"

#include "HART/SlaveAddressInfo.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/system/TextConversion.h"

#include "framework/CaughtException.h"
#include "framework/InstalledSchemas.h"
#include "framework/ParameterDocumentDoubles.h"

#include <gtest/gtest.h>

namespace {
// Small FDT 1.2 schemas written for this test: closed models that know
// nothing of what FDT 1.2.1 added.
constexpr const wchar_t* kDataTypes =
    L"<Schema name='FDTDataTypesSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
    L"xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
    L"<AttributeType name='storageState' dt:type='enumeration' dt:values='persistent transient'/>"
    L"<AttributeType name='dataSetState' dt:type='enumeration' "
    L"dt:values='default validModified invalidModified allDataLoaded'/>"
    L"<AttributeType name='tag' dt:type='string'/>"
    L"<AttributeType name='idref' dt:type='string' required='yes'/>"
    L"<AttributeType name='name' dt:type='string'/><AttributeType name='vendor' dt:type='string'/>"
    L"<AttributeType name='version' dt:type='string'/><AttributeType name='date' dt:type='string'/>"
    L"<ElementType name='VersionInformation' content='empty' model='closed'>"
    L"<attribute type='name'/><attribute type='vendor'/><attribute type='version'/><attribute type='date'/>"
    L"</ElementType>"
    L"<ElementType name='DtmDeviceType' content='eltOnly' model='closed'>"
    L"<element type='VersionInformation' minOccurs='0'/></ElementType>"
    L"<AttributeType name='busCategory' dt:type='string'/><AttributeType name='busCategoryName' "
    L"dt:type='string'/>"
    L"<AttributeType name='communicationType' dt:type='string'/>"
    L"<ElementType name='CommunicationTypeEntry' content='empty' model='closed'>"
    L"<attribute type='communicationType'/></ElementType>"
    L"<ElementType name='BusCategory' content='eltOnly' model='closed'><attribute type='busCategory'/>"
    L"<attribute type='busCategoryName'/><element type='CommunicationTypeEntry' minOccurs='0' maxOccurs='*'/>"
    L"</ElementType>"
    L"<ElementType name='BusCategories' content='eltOnly' model='closed'>"
    L"<element type='BusCategory' maxOccurs='*'/></ElementType>"
    L"<ElementType name='ChannelReference' content='empty' model='closed'><attribute "
    L"type='idref'/></ElementType>"
    L"<ElementType name='ChannelReferences' content='eltOnly' model='closed'>"
    L"<element type='ChannelReference' minOccurs='0' maxOccurs='*'/></ElementType>"
    L"</Schema>";
// FDT takes one DtmDeviceType followed by one DtmDevice. Tag, channel references and bus
// information are optional, but a BusInformation must hold a SlaveAddress whose value fits one
// unsigned byte, as the 3 used below does. The fdt types come from kDataTypes, so this schema
// depends on that one being installed.
constexpr const wchar_t* kParameters =
    L"<Schema name='DTMParameterSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
    L"xmlns:dt='urn:schemas-microsoft-com:datatypes' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<AttributeType name='slaveAddress' dt:type='ui1' required='yes'/>"
    L"<ElementType name='SlaveAddress' content='empty' model='closed'><attribute type='slaveAddress'/>"
    L"</ElementType>"
    L"<ElementType name='BusInformation' content='eltOnly' model='closed'><element type='SlaveAddress'/>"
    L"</ElementType>"
    L"<ElementType name='DtmDevice' content='eltOnly' model='closed'><attribute type='fdt:tag'/>"
    L"<element type='fdt:ChannelReferences' minOccurs='0'/><element type='BusInformation' minOccurs='0'/>"
    L"</ElementType>"
    L"<ElementType name='FDT' content='eltOnly' model='closed'>"
    L"<attribute type='fdt:storageState'/><attribute type='fdt:dataSetState'/>"
    L"<element type='fdt:DtmDeviceType'/><element type='DtmDevice'/></ElementType>"
    L"</Schema>";
// DtmInfo wants the version information, the FDTVersion and the device types, once each and in
// this order. FDTVersion knows just major and minor, both optional, so an empty FDTVersion passes
// while one with further attributes is refused.
constexpr const wchar_t* kInformation =
    L"<Schema name='DTMInformationSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
    L"xmlns:dt='urn:schemas-microsoft-com:datatypes' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<AttributeType name='major' dt:type='ui4'/><AttributeType name='minor' dt:type='ui4'/>"
    L"<ElementType name='FDTVersion' content='empty' model='closed'>"
    L"<attribute type='major'/><attribute type='minor'/></ElementType>"
    L"<ElementType name='DtmDeviceTypes' content='eltOnly' model='closed'>"
    L"<element type='fdt:DtmDeviceType' maxOccurs='*'/></ElementType>"
    L"<ElementType name='DtmInfo' content='eltOnly' model='closed'>"
    L"<element type='fdt:VersionInformation'/><element type='FDTVersion'/><element type='DtmDeviceTypes'/>"
    L"</ElementType>"
    L"<ElementType name='FDT' content='eltOnly' model='closed'><element type='DtmInfo'/></ElementType>"
    L"</Schema>";

// Shared by the fixture's owner and the information template. The closed DtmDeviceType in
// kDataTypes declares neither dtmDevTypeID nor classificationId, so these two attributes are
// already enough to fail validation. The element declares the fdt prefix itself and so can be
// parsed on its own.
const std::wstring kDeviceType =
    L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    L"dtmDevTypeID='PT' classificationId='universal'>"
    L"<fdt:VersionInformation name='Transmitter' version='1.0'/></fdt:DtmDeviceType>";

// Member order matters: members are built from top to bottom and destroyed in reverse. The schemas
// are thus in place before the owner exists, and the owner outlives the adapter, which is given a
// pointer to the owner's status.
class FdtDocumentFiltering : public ::testing::Test {
protected:
    // The keys must match the x-schema names in the documents and in the xmlns:fdt declarations of
    // the other two schemas, as the types are looked up by them.
    test::InstalledSchemas m_schemas{{L"x-schema:FDTDataTypesSchema.xml", kDataTypes},
                                     {L"x-schema:DTMParameterSchema.xml", kParameters},
                                     {L"x-schema:DTMInformationSchema.xml", kInformation}};
    test::ParameterDocumentOwnerDouble m_owner{kDeviceType};
    CFdtVersionExtender_1_2 m_adapter{&m_owner.m_frame.m_status};

    // Turns the outcome of a validation into a number the tests can compare: 0 when the text is
    // accepted, 526 when the schema refuses it.
    static int ValidationCode(const std::wstring& text) {
        return test::CodeOf([&] { GetXMLLoader().Validate(L"test", text, true); });
    }
};

// Validates the same text before and after the filter. The first check shows that the schema
// really refuses the unfiltered document, without which the later 0 would prove little.
TEST_F(FdtDocumentFiltering, AParameterDocumentPassesTheFdt12SchemaOnlyFiltered) {
    // The document of a DTM in an FDT 1.2.1 frame: modifiedInDevice, channel information, identifiers.
    m_owner.m_frame.m_status.m_fdtVersion = 1;
    m_owner.AddChannel(4, L"PV", {L"036D1498-387B-11D4-86E1-00E0987270B9"});
    CSlaveAddressInfo address;
    address.SetSlaveAddress(3);
    // The callback is given the address of a local object, so that object has to live until the
    // document has read the bus information.
    m_owner.m_callback.m_busInformation = &address;
    CDTMParameterDocumentImpl document;
    document.Initialize(&m_owner, L"");
    std::wstring text = document.GetParameters();

    EXPECT_EQ(ValidationCode(text), 526);
    // The filter rewrites text in place; the checks that follow see the filtered document.
    m_adapter.GetTagFilter().FilterParameterDocument(text);
    EXPECT_EQ(ValidationCode(text), 0) << WideToUtf8(GetXMLLoader().GetLastErrorText());
    // What FDT 1.2 knows is still there.
    CDTMParameterDocumentImpl filtered;
    // Passing the schema is not enough here: tag and bus information are optional in kParameters,
    // so a filter that dropped them would pass as well. Loading the filtered text into a second
    // document and reading back address 3 and the tag shows that they were kept.
    filtered.LoadTemplate(text);
    CSlaveAddressInfo read;
    filtered.ApplyTo(read);
    EXPECT_EQ(read.GetSlaveAddress(), 3);
    EXPECT_EQ(filtered.GetTag(), L"PT-101");
}

TEST_F(FdtDocumentFiltering, AnInformationDocumentPassesTheFdt12SchemaOnlyFiltered) {
    m_owner.m_frame.m_status.m_fdtVersion = 1;
    CDTMInformationDocumentImpl document;
    // No owner is involved in this test, so the status with the FDT version is handed to the
    // document directly.
    document.SetDTMStatus(&m_owner.m_frame.m_status);
    // The template leaves FDTVersion empty for SetFdtVersion to fill. kDeviceType is a
    // std::wstring, which lets it be joined with the literals on both sides.
    document.LoadTemplate(
        L"<FDT xmlns='x-schema:DTMInformationSchema.xml' "
        L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo>"
        L"<fdt:VersionInformation name='DTM' vendor='Varnex' version='1.0' date='2026-12-12'/>"
        L"<FDTVersion/><DtmDeviceTypes>" +
        kDeviceType + L"</DtmDeviceTypes></DtmInfo></FDT>");
    document.SetFdtVersion(1, 2, 1, 0);
    // Adds a second thing the filter has to deal with, as kInformation has no element for schema
    // paths.
    document.AddSchemaPath(L"036D1498-387B-11D4-86E1-00E0987270B9", L"HART");
    std::wstring text = document.GetXML();

    EXPECT_EQ(ValidationCode(text), 526);
    // Works in place like the parameter filter, but with its own method, since the two kinds of
    // document have different schemas.
    m_adapter.GetTagFilter().FilterInformationDocument(text);
    EXPECT_EQ(ValidationCode(text), 0) << WideToUtf8(GetXMLLoader().GetLastErrorText());
}
} // namespace
