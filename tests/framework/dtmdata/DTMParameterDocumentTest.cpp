/*
 * Checks how a DTM parameter document is loaded, refreshed and read. Initialize takes an owner and
 * a template text; GetParameters then brings the loaded XML up to date with the owner's state and
 * returns it as text. The tests therefore change the owner double first, call GetParameters and
 * parse the result again to query it. Without an owner the document keeps what was loaded or set.
 * The remaining tests cover the accessors, the exchange of a bus address between documents, and
 * failed loads.
 */
#include "framework/dtmdata/DTMParameterDocumentImpl.h"

#include "HART/SlaveAddressInfo.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/com/ComError.h"
#include "platform/com/ComObject.h"
#include "platform/com/DispatchImpl.h"
#include "platform/system/TextConversion.h"

#include "fixtures/TempFolder.h"
#include "framework/CaughtException.h"
#include "framework/ParameterDocumentDoubles.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {
using test::CodeOf;

// Carries its own fdt declaration so that it can be parsed by itself. The id PT is what the tests
// look for after the element has been copied into the parameters.
const std::wstring kDeviceType =
    L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    L"dtmDevTypeID='PT'><fdt:VersionInformation name='Transmitter' version='1.0'/>"
    L"</fdt:DtmDeviceType>";
constexpr const wchar_t* kHart = L"036D1498-387B-11D4-86E1-00E0987270B9";
constexpr const wchar_t* kProfibus = L"036D1497-387B-11D4-86E1-00E0987270B9";

// A channel that offers only IFdtChannel, with a path without "/".
class PlainChannel final : public ComObject<PlainChannel, DispatchImpl<IFdtChannel>> {
public:
    // Detach gives the string up to the caller, who has to free it; without it the temporary Bstr
    // would free the string on return.
    HRESULT GetChannelPath(BSTR* path) override {
        *path = Bstr(L"Lone").Detach();
        return S_OK;
    }
    HRESULT GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    // Private because the object ends through its reference count and must not be deleted or
    // placed on the stack directly.
    ~PlainChannel() override = default;
};

// Something in the dictionary that is no channel.
class NotAChannel final : public ComObject<NotAChannel, IUnknown> {
private:
    ~NotAChannel() override = default;
};

// Besides giving access by query, this brings a literal into the form the parser writes, so it can
// be compared with a document's XML.
XmlDocument Parse(const std::wstring& text) {
    return GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
}
// The values keep document order, so comparing the vectors checks the sequence as well as the
// content. No match gives an empty vector.
std::vector<std::wstring> Values(const XmlNode& node, const wchar_t* query) {
    std::vector<std::wstring> values;
    for (const XmlNode& found : node.SelectNodes(query))
        values.push_back(found.Text());
    return values;
}

class ParameterDocument : public ::testing::Test {
protected:
    // Declared before the document, which receives its address in Initialize; it is therefore
    // destroyed after the document.
    test::ParameterDocumentOwnerDouble m_owner{kDeviceType};
    CDTMParameterDocumentImpl m_document;
};

TEST_F(ParameterDocument, TheBuiltInTemplateIsLoadedAsWritten) {
    // Pins the template character by character, line breaks included, so any edit to it has to be
    // repeated here.
    EXPECT_STREQ(CDTMParameterDocumentImpl::kBuiltInTemplate,
                 L"<?xml version='1.0' ?>\n"
                 L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'\n"
                 L" fdt:storageState='persistent' fdt:dataSetState='default' >\n"
                 L"<fdt:DtmDeviceType>\n"
                 L"</fdt:DtmDeviceType>\n"
                 L"<DtmDevice fdt:tag=''>\n"
                 L"</DtmDevice>\n"
                 L"</FDT>\n");
    // An empty text selects the built-in template, and a null owner means there is nothing to
    // refresh from.
    m_document.Initialize(nullptr, L"");
    // Compared with the parsed template rather than the literal, because serializing may change
    // quotes or white space.
    EXPECT_EQ(m_document.GetParameters(), Parse(CDTMParameterDocumentImpl::kBuiltInTemplate).Xml());
    EXPECT_EQ(m_document.GetDataSetState(), 0);
    EXPECT_EQ(m_document.GetTag(), L"");
    EXPECT_FALSE(m_document.IsModifiedInDevice());
    EXPECT_FALSE(m_document.HasExportedVariables());
}

TEST_F(ParameterDocument, RefreshesFromTheOwnersState) {
    // State 2 is written as "invalidModified", replacing the template's "default".
    m_owner.m_frame.m_status.SetDataSetState(2);
    m_document.Initialize(&m_owner, L"");
    const XmlDocument filled = Parse(m_document.GetParameters());
    const XmlNode root = filled.DocumentElement();
    EXPECT_EQ(root.GetAttribute(L"fdt:dataSetState"), L"invalidModified");
    // The template says persistent, but the owner has not saved yet, so the refresh overwrites it.
    EXPECT_EQ(root.GetAttribute(L"fdt:storageState"), L"transient");
    EXPECT_EQ(filled.SelectSingleNode(L"/FDT/DtmDevice/@fdt:tag").Text(), L"PT-101");
    // The owner's description takes the place of the empty element from the template and stays in
    // front of DtmDevice.
    EXPECT_EQ(root.FirstChild().Name(), L"fdt:DtmDeviceType");
    EXPECT_EQ(root.FirstChild().GetAttribute(L"dtmDevTypeID"), L"PT");
    // One GetParameters call asks the callback once; Initialize does not ask it.
    EXPECT_EQ(m_owner.m_callback.m_fills, 1);

    // The storage state is worked out anew in each refresh: saving turns it to persistent, and a
    // later change turns it back.
    m_owner.SaveDataSet();
    EXPECT_EQ(Parse(m_document.GetParameters()).DocumentElement().GetAttribute(L"fdt:storageState"),
              L"persistent");
    m_owner.m_persistence.SetDirty();
    EXPECT_EQ(Parse(m_document.GetParameters()).DocumentElement().GetAttribute(L"fdt:storageState"),
              L"transient");
}

TEST_F(ParameterDocument, RefreshesReplaceRatherThanAdd) {
    CSlaveAddressInfo address;
    address.SetSlaveAddress(5);
    // The callback double keeps a pointer to this address, so the change to 6 further down reaches
    // the second refresh.
    m_owner.m_callback.m_busInformation = &address;
    m_owner.AddChannel(4, L"PV", {kHart});
    m_document.Initialize(&m_owner, L"");
    // Called for its effect on the document. The second refresh then meets elements the first one
    // left behind and must not duplicate them.
    m_document.GetParameters();
    address.SetSlaveAddress(6);
    const XmlDocument filled = Parse(m_document.GetParameters());
    EXPECT_EQ(filled.SelectNodes(L"//fdt:DtmDeviceType").Length(), 1u);
    EXPECT_EQ(filled.SelectNodes(L"//fdt:ChannelReferences").Length(), 1u);
    EXPECT_EQ(filled.SelectNodes(L"//fdt:ChannelReference").Length(), 1u);
    EXPECT_EQ(Values(filled.Node(), L"//BusInformation/SlaveAddress/@slaveAddress"),
              std::vector<std::wstring>{L"6"});
    // The bus information stands right behind the channel references.
    const XmlNode device = filled.SelectSingleNode(L"//DtmDevice");
    EXPECT_EQ(device.FirstChild().Name(), L"fdt:ChannelReferences");
    EXPECT_EQ(device.FirstChild().NextSibling().Name(), L"BusInformation");
}

TEST_F(ParameterDocument, ModifiedInDeviceOnlyForFdt121Frames) {
    m_document.Initialize(&m_owner, L"");
    m_owner.m_frame.m_status.SetIsModifiedInDevice(true);
    // The flag is set in the status already, yet the attribute is absent, not "0", as long as the
    // frame version is not 1.
    EXPECT_FALSE(Parse(m_document.GetParameters()).DocumentElement().GetAttribute(L"fdt:modifiedInDevice"));
    m_owner.m_frame.m_status.m_fdtVersion = 1;
    EXPECT_EQ(Parse(m_document.GetParameters()).DocumentElement().GetAttribute(L"fdt:modifiedInDevice"),
              L"1");
    // The getter reads the document, so it sees the value the last refresh wrote.
    EXPECT_TRUE(m_document.IsModifiedInDevice());
    m_owner.m_frame.m_status.SetIsModifiedInDevice(false);
    EXPECT_EQ(Parse(m_document.GetParameters()).DocumentElement().GetAttribute(L"fdt:modifiedInDevice"),
              L"0");
}

TEST_F(ParameterDocument, ChannelReferencesWithTheirInformation) {
    // A tag of several parts must not leak into the references: the expected idrefs below hold the
    // channel's own name alone.
    m_owner.m_frame.m_status.m_systemTag = L"Network/Modem/PT-101";
    // The first argument selects the channel modes bit by bit: 1 is communication, 2 is moduleSlot
    // and 4 is processValue. So 7 yields all three and 0 yields none.
    m_owner.AddChannel(4, L"PV", {kHart});
    m_owner.AddChannel(0, L"Kind0", {kHart, kProfibus});
    m_owner.AddChannel(1, L"Kind1", {kHart});
    m_owner.AddChannel(2, L"Kind2", {kProfibus});
    m_owner.AddChannel(7, L"Kind7", {kHart, kProfibus});
    m_owner.AddChannel(4, L"NoProtocols", {});
    // The temporary's reference ends with this statement, so the dictionary has to hold one of its
    // own.
    m_owner.m_channels->Add(Bstr(L"Plain").Get(),
                            static_cast<IFdtChannel*>(CreateComObject<PlainChannel>().Get()));
    // Nine entries are added but eight references are expected, because this one does not answer
    // as a channel and is passed over without an error.
    m_owner.m_channels->Add(Bstr(L"NotAChannel").Get(), CreateComObject<NotAChannel>().Get());
    m_owner.AddChannel(4, L"it's \"quoted\" <&>", {kHart});
    m_document.Initialize(&m_owner, L"");

    const XmlDocument filled = Parse(m_document.GetParameters());
    const XmlNodeList references =
        filled.SelectNodes(L"/FDT/DtmDevice/fdt:ChannelReferences/fdt:ChannelReference");
    // Listed in the order of adding, which the references must keep. "Lone" is the path the plain
    // channel reports, not its key "Plain" in the dictionary. A channel without protocols is still
    // referenced, just without a ChannelInformation element.
    struct Expected {
        const wchar_t* idref;
        std::vector<std::wstring> categories;
        std::vector<std::wstring> modes;
        bool information;
    } expected[] = {
        {L"PV", {kHart}, {L"processValue"}, true},
        {L"Kind0", {kHart, kProfibus}, {}, true},
        {L"Kind1", {kHart}, {L"communication"}, true},
        {L"Kind2", {kProfibus}, {L"moduleSlot"}, true},
        {L"Kind7", {kHart, kProfibus}, {L"communication", L"moduleSlot", L"processValue"}, true},
        {L"NoProtocols", {}, {}, false},
        {L"Lone", {}, {}, false},
        {L"it's \"quoted\" <&>", {kHart}, {L"processValue"}, true},
    };
    // Stops the test on a wrong number, since the loop takes references by index.
    ASSERT_EQ(references.Length(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const XmlNode reference = references.Item(i);
        SCOPED_TRACE(WideToUtf8(expected[i].idref));
        EXPECT_EQ(reference.GetAttribute(L"idref"), expected[i].idref);
        const XmlNode information = reference.SelectSingleNode(L"fdt:ChannelInformation");
        ASSERT_EQ(static_cast<bool>(information), expected[i].information);
        if (!information)
            continue;
        EXPECT_EQ(Values(information, L"fdt:BusCategories/fdt:BusCategory/@busCategory"),
                  expected[i].categories);
        EXPECT_EQ(Values(information, L"fdt:ChannelModes/fdt:ChannelMode/@channelMode"), expected[i].modes);
        // The ChannelModes element is present even for Kind0, where it has no entries.
        EXPECT_EQ(information.SelectNodes(L"fdt:ChannelModes").Length(), 1u);
    }
}

TEST_F(ParameterDocument, ChannelsReferencedByAnInternalTopologyAreSkippedWithoutAQuery) {
    // Identifiers that would break or widen a selection built from them.
    m_owner.AddChannel(4, L"o'] | *[@idref='", {kHart});
    // This one is named in the InternalTopology below and must be left out. Pasted between single
    // quotes in a query, its apostrophe would end the string early; the first name would even turn
    // one condition into a union of two.
    m_owner.AddChannel(4, L"x'y", {kHart});
    m_owner.AddChannel(4, L"PV", {kHart});
    m_document.Initialize(
        &m_owner, L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                  L"fdt:storageState='persistent' fdt:dataSetState='default'><fdt:DtmDeviceType/>"
                  L"<DtmDevice fdt:tag=''><InternalTopology><fdt:ChannelReference idref=\"x'y\"/>"
                  L"</InternalTopology></DtmDevice></FDT>");
    const XmlDocument filled = Parse(m_document.GetParameters());
    EXPECT_EQ(Values(filled.Node(), L"//fdt:ChannelReferences/fdt:ChannelReference/@idref"),
              (std::vector<std::wstring>{L"o'] | *[@idref='", L"PV"}));
    // The refresh rebuilds the channel references but leaves the topology itself in place.
    EXPECT_TRUE(filled.SelectSingleNode(L"//InternalTopology"));
}

TEST_F(ParameterDocument, NoChannelsAnsweringMeansNoChannelReferences) {
    // The dictionary is not empty, so an element created before the first channel is found would
    // remain as an empty container.
    m_owner.m_channels->Add(Bstr(L"NotAChannel").Get(), CreateComObject<NotAChannel>().Get());
    m_document.Initialize(&m_owner, L"");
    EXPECT_FALSE(Parse(m_document.GetParameters()).SelectSingleNode(L"//fdt:ChannelReferences"));
}

TEST_F(ParameterDocument, AccessorsOfALoadedDocument) {
    // Loaded without Initialize: the accessors work on the document alone and need no owner.
    m_document.LoadTemplate(
        L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:dataSetState='allDataLoaded'>"
        L"<DtmDevice><ExportedVariables/></DtmDevice></FDT>");
    // The state is stored as a word and exposed as a number; "allDataLoaded" is 3.
    EXPECT_EQ(m_document.GetDataSetState(), 3);
    m_document.SetDataSetState(1);
    EXPECT_EQ(m_document.GetDataSetState(), 1);
    EXPECT_TRUE(m_document.HasExportedVariables());
    // Without the tag attribute SetTag changes nothing.
    const std::wstring before = m_document.GetXML();
    m_document.SetTag(L"new tag");
    EXPECT_EQ(m_document.GetXML(), before);
    EXPECT_EQ(m_document.GetTag(), L"");

    // Both the numeric and the lower-case word forms are accepted.
    const std::pair<const wchar_t*, bool> flags[] = {
        {L"1", true}, {L"true", true}, {L"0", false}, {L"false", false}};
    for (const auto& [text, value] : flags) {
        m_document.LoadTemplate(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:modifiedInDevice='" +
                                std::wstring(text) + L"'/>");
        EXPECT_EQ(m_document.IsModifiedInDevice(), value) << WideToUtf8(text);
    }
    // Nothing is trimmed, case matters, and other numbers are not taken as true.
    for (const wchar_t* text : {L"yes", L"TRUE", L"2", L" 1"}) {
        m_document.LoadTemplate(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:modifiedInDevice='" +
                                std::wstring(text) + L"'/>");
        // Caught by hand so that the message can be compared; reaching ADD_FAILURE means the text
        // was wrongly accepted.
        try {
            m_document.IsModifiedInDevice();
            ADD_FAILURE() << WideToUtf8(text);
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "Input format is not valid");
        }
    }
    // The document still holds the unreadable " 1" of the last round. Setting the flag overwrites
    // it without reading it first.
    m_document.SetModifiedInDevice(true);
    EXPECT_TRUE(m_document.IsModifiedInDevice());
}

TEST_F(ParameterDocument, AChildsParametersAreReadIntoASlaveAddress) {
    CSlaveAddressInfo address;
    address.SetSlaveAddress(12);
    CDTMParameterDocumentImpl child;
    // With no owner, GetParameters does not replace the tag and address set below.
    child.Initialize(nullptr, L"");
    // Braces are kept literally here; parameter documents do not translate them as information
    // documents do.
    child.SetTag(L"Child {tag}");
    child.SetBusInformation(address);
    const std::wstring childText = child.GetParameters();

    CDTMParameterDocumentImpl scratch;
    // The two documents share nothing but the text, so the address has to survive being written
    // and parsed.
    scratch.LoadTemplate(childText);
    CSlaveAddressInfo read;
    scratch.ApplyTo(read);
    EXPECT_EQ(read.GetSlaveAddress(), 12);
    EXPECT_TRUE(read.IsEqual(address));
    EXPECT_EQ(scratch.GetTag(), L"Child {tag}");
    // In an empty DtmDevice the bus information is the only child.
    EXPECT_EQ(scratch.GetDocument()->SelectNodes(L"//DtmDevice/*").Length(), 1u);
}

TEST_F(ParameterDocument, Failures) {
    CSlaveAddressInfo address;
    address.SetSlaveAddress(1);
    CDTMParameterDocumentImpl none;
    // Without a document GetXML returns an empty string, whereas the calls that need an element
    // inside it throw ComError.
    EXPECT_EQ(none.GetXML(), L"");
    EXPECT_FALSE(none.GetDocument().has_value());
    EXPECT_THROW(none.HasExportedVariables(), ComError);
    EXPECT_THROW(none.SetBusInformation(address), ComError);

    // An owner but no document: 528; a text that does not parse: 526 and no document.
    m_document.Initialize(&m_owner, L"");
    // The failed load also removes the built-in template that Initialize had loaded, which leaves
    // an owner without a document for the check that follows.
    EXPECT_EQ(CodeOf([&] { m_document.LoadTemplate(L"<FDT>"); }), 526);
    EXPECT_FALSE(m_document.GetDocument().has_value());
    const CBaseException error = test::CaughtFrom([&] { m_document.GetParameters(); });
    EXPECT_EQ(error.GetCode(), 528);
    EXPECT_NE(error.GetLocation().find(L"CDTMParameterDocumentImpl::GetParameters"), std::wstring::npos);

    // A description without element: 528, and the previous copy stays.
    CDTMParameterDocumentImpl own;
    own.Initialize(&m_owner, L"");
    // Copies the valid description into the document first, so there is a previous copy that the
    // failing refresh could damage.
    own.GetParameters();
    // A default-constructed device type has no description element to copy.
    m_owner.m_deviceType = CDeviceType();
    EXPECT_EQ(CodeOf([&] { own.GetParameters(); }), 528);
    EXPECT_EQ(own.GetDocument()->SelectSingleNode(L"//fdt:DtmDeviceType").GetAttribute(L"dtmDevTypeID"),
              L"PT");

    // A document without DtmDevice refuses a bus information.
    CDTMParameterDocumentImpl bare;
    bare.LoadTemplate(L"<FDT/>");
    EXPECT_THROW(bare.SetBusInformation(address), ComError);
}

TEST_F(ParameterDocument, LoadsAFile) {
    const TempFolder folder;
    m_document.LoadTemplateFromFile(
        folder.Write("parameters.xml", WideToUtf8(CDTMParameterDocumentImpl::kBuiltInTemplate)));
    EXPECT_EQ(m_document.GetXML(), Parse(CDTMParameterDocumentImpl::kBuiltInTemplate).Xml());
    // A missing file ends like an unparsable text: the code is 526 and the document loaded before
    // is gone, so GetXML returns an empty string.
    EXPECT_EQ(CodeOf([&] { m_document.LoadTemplateFromFile(folder.File("missing.xml")); }), 526);
    EXPECT_EQ(m_document.GetXML(), L"");
}
} // namespace
