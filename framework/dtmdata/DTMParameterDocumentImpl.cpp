/*
 * Keeps the parameter document and, when it has an owner, refreshes it from that owner each time
 * the parameters are asked for. A request rewrites the tag, the states, the device type and the
 * channel references, lets the owner's callback add its share, and turns the tree into text. The
 * tree is then reloaded from that text to shed the replaced nodes. Without an owner the document
 * is returned as it was loaded or edited. Initialize or a template load has to come before a
 * refresh.
 */
#include "framework/dtmdata/DTMParameterDocumentImpl.h"

#include "framework/communication/BusInformation.h"
#include "framework/dtmdata/DeviceType.h"
#include "framework/dtmdata/IDTMBaseCallback.h"
#include "framework/dtmdata/IDTMParameterDocumentOwner.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/Translator.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/satellite/IChannelConfiguration.h"
#include "platform/satellite/IChannelDictionary.h"
#include "ui/text/Conversions.h"
#include "ui/text/FdtEnumerations.h"

#include <array>

// Already holds the attributes that the tag, storage state and data set state setters select by
// path. The modifiedInDevice attribute is absent, as it is written only for some frames and by
// element and name.
const wchar_t* const CDTMParameterDocumentImpl::kBuiltInTemplate =
    L"<?xml version='1.0' ?>\n"
    L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'\n"
    L" fdt:storageState='persistent' fdt:dataSetState='default' >\n"
    L"<fdt:DtmDeviceType>\n"
    L"</fdt:DtmDeviceType>\n"
    L"<DtmDevice fdt:tag=''>\n"
    L"</DtmDevice>\n"
    L"</FDT>\n";

namespace {
constexpr const wchar_t* kFdtNamespace = L"x-schema:FDTDataTypesSchema.xml";

// The channel modes of the channel-kind bits, in the order they are written.
constexpr std::array<std::pair<LONG, const wchar_t*>, 3> kChannelModes = {
    {{1, L"communication"}, {2, L"moduleSlot"}, {4, L"processValue"}}};

// The part of a channel path after its last "/".
std::wstring ChannelIdentifier(const std::wstring& path) {
    // "A/B/CH1" gives "CH1", "CH1" without a slash is returned whole, and a path ending in "/"
    // gives an empty identifier.
    const std::size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The element belongs to the document but has no place in it yet; the caller has to insert it.
XmlNode NewFdtElement(const XmlDocument& document, const wchar_t* localName) {
    return document.CreateElementNs(std::wstring(L"fdt:") + localName, kFdtNamespace);
}
} // namespace

XmlNode CDTMParameterDocumentImpl::Root() const {
    return m_document ? m_document->Node() : XmlNode();
}

// An empty text selects the built-in template. The owner is kept as a plain pointer and used at
// every refresh, so it has to outlive this object; with a null owner the refresh does nothing.
void CDTMParameterDocumentImpl::Initialize(IDTMParameterDocumentOwner* owner, const std::wstring& xml) {
    m_owner = owner;
    LoadTemplate(xml.empty() ? kBuiltInTemplate : xml);
}

template <class LoadInto> void CDTMParameterDocumentImpl::Load(const wchar_t* function, LoadInto loadInto) {
    try {
        // The old document goes first, so a source that cannot be loaded does not leave its
        // content behind.
        m_document.reset();
        m_document = loadInto();
        Translate();
    }
    ZELMAR_CATCH_AND_RETHROW(function)
}

void CDTMParameterDocumentImpl::LoadTemplate(const std::wstring& xml) {
    Load(L"CDTMParameterDocumentImpl::LoadTemplate",
         [&] { return GetXMLLoader().LoadFromString(xml, false, GetNullNamespaceManager()); });
}

void CDTMParameterDocumentImpl::LoadTemplateFromFile(const std::wstring& path) {
    Load(L"CDTMParameterDocumentImpl::LoadTemplateFromFile",
         [&] { return GetXMLLoader().LoadFromFile(path, false, GetNullNamespaceManager()); });
}

void CDTMParameterDocumentImpl::Translate() {
    try {
        CTranslator().TranslateAttributeValues(Root());
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMParameterDocumentImpl::Translate")
}

std::wstring CDTMParameterDocumentImpl::GetXML() {
    // A missing document gives an empty text and no error. ApplyTo passes that text on as it is.
    return m_document ? m_document->Xml() : std::wstring();
}

std::wstring CDTMParameterDocumentImpl::GetParameters() {
    try {
        // The order is fixed: the refresh changes the tree, the text is taken from it, and only
        // then is the tree replaced. The caller gets the text written before the reload, so the
        // answer does not depend on whether the reload succeeds.
        FillTemplate();
        std::wstring xml = GetXML();
        DropReplacedNodes(xml);
        return xml;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMParameterDocumentImpl::GetParameters")
}

void CDTMParameterDocumentImpl::DropReplacedNodes(const std::wstring& xml) {
    // A document keeps every node taken out of it while it lives, and each
    // refresh replaces the channel references, the device type and the bus
    // information: the DTM's own document, kept for the DTM's life, would
    // grow with every request. The text just written is the whole document.
    if (!m_owner || !m_document)
        return;
    // Should the text not read back, the document stays as it is: right, only larger.
    try {
        // Assigned directly and not through Load, which would drop the document before reading and
        // translate the values a second time. If the loader throws, the assignment does not happen
        // and the old tree remains. A handle taken earlier through GetDocument still refers to the
        // tree from before the reload.
        m_document = GetXMLLoader().LoadFromString(xml, false, GetNullNamespaceManager());
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMParameterDocumentImpl::DropReplacedNodes", L"")
}

void CDTMParameterDocumentImpl::SetDataSetState(std::int32_t state) {
    CXMLUtilities::SetNodeValue(Root(), L"//FDT/@fdt:dataSetState", DataSetStateToString(state));
}

std::int32_t CDTMParameterDocumentImpl::GetDataSetState() {
    // Stays the answer when there is no document.
    std::int32_t state = 0;
    if (const XmlNode root = Root())
        StringToDataSetState(CXMLUtilities::GetNodeValue(root, L"//FDT/@fdt:dataSetState", false), state);
    return state;
}

std::wstring CDTMParameterDocumentImpl::GetTag() {
    const XmlNode root = Root();
    return root ? CXMLUtilities::GetNodeValue(root, L"//FDT/DtmDevice/@fdt:tag", false) : std::wstring();
}

void CDTMParameterDocumentImpl::SetTag(const std::wstring& tag) {
    CXMLUtilities::SetNodeValue(Root(), L"//FDT/DtmDevice/@fdt:tag", tag);
}

void CDTMParameterDocumentImpl::SetModifiedInDevice(bool modified) {
    // Names the element and the attribute separately, as the built-in template has no such
    // attribute to select.
    CXMLUtilities::SetAttributeValue(Root(), L"//FDT", L"fdt:modifiedInDevice", modified ? L"1" : L"0");
}

bool CDTMParameterDocumentImpl::IsModifiedInDevice() {
    const XmlNode root = Root();
    if (!root)
        return false;
    return CConversions::to_bool(CXMLUtilities::GetNodeValue(root, L"//FDT/@fdt:modifiedInDevice", false));
}

bool CDTMParameterDocumentImpl::HasExportedVariables() {
    // No document is an error here, whereas the tag and state getters fall back to an empty or
    // zero value.
    if (!m_document)
        throw ComError(E_POINTER, L"No parameter document");
    return static_cast<bool>(m_document->SelectSingleNode(L"/FDT/DtmDevice/ExportedVariables"));
}

void CDTMParameterDocumentImpl::SetBusInformation(const CBusInformation& busInformation) {
    // The clone is taken and both checks are made before anything is removed, so a failure up to
    // there leaves the former bus information in place.
    const XmlNode node = busInformation.GetClonedNode();
    if (!m_document)
        throw ComError(E_POINTER, L"No parameter document");
    const XmlNode device = m_document->SelectSingleNode(L"//DtmDevice");
    if (!device)
        throw ComError(E_POINTER, L"No DtmDevice element");
    if (const XmlNode previous = m_document->SelectSingleNode(L"//BusInformation"))
        CXMLUtilities::RemoveXMLElement(previous);
    CXMLUtilities::InsertChildInOrder(device, node, {L"fdt:ChannelReferences"});
}

void CDTMParameterDocumentImpl::ApplyTo(CBusInformation& busInformation) {
    // Hands over text and not nodes, so the bus information does not work on this tree.
    busInformation.Parse(GetXML());
}

// Brings the document up to date with its owner. Any step that throws ends the refresh, and the
// steps already done stay in the document.
void CDTMParameterDocumentImpl::FillTemplate() {
    try {
        if (!m_owner)
            return;
        IDTMStatus& status = m_owner->GetStatus();
        GetLogger().Log(LogLevel::LibraryTrace, status.GetLogContext(), ZELMAR_HERE(), L"", L"");
        if (!m_document)
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, std::wstring());
        FillTag();
        FillStorageState();
        SetDataSetState(status.GetDataSetState());
        FillDeviceType();
        FillChannels();
        // The attribute is left untouched for a frame that reports a version below 1.
        if (status.GetFdtVersion() >= 1)
            SetModifiedInDevice(status.IsModifiedInDevice());
        // Runs last, so the callback sees the refreshed document and no later step of this refresh
        // overwrites what it puts in.
        m_owner->GetCallback().Callback_FillParameterDocument(*this);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMParameterDocumentImpl::FillTemplate")
}

void CDTMParameterDocumentImpl::FillTag() {
    try {
        // The tag comes from the owner's log context at each refresh, so a value given to SetTag
        // by hand lasts only until the next one when there is an owner.
        SetTag(m_owner->GetCallback().Callback_GetLogContext());
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMParameterDocumentImpl::FillTag")
}

void CDTMParameterDocumentImpl::FillStorageState() {
    try {
        // Unsaved changes make the storage state transient; otherwise it is persistent.
        const bool dirty = m_owner->GetPersistenceManager().IsDirty();
        CXMLUtilities::SetNodeValue(Root(), L"//FDT/@fdt:storageState", dirty ? L"transient" : L"persistent");
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMParameterDocumentImpl::FillStorageState")
}

void CDTMParameterDocumentImpl::FillDeviceType() {
    try {
        // The copy is taken first, so that a description without element
        // leaves the previous copy in place.
        const XmlNode copy = m_owner->GetDeviceType().GetKnownNode();
        // The former element has to go, or each refresh would add another device type.
        if (const XmlNode previous = m_document->SelectSingleNode(L"//fdt:DtmDeviceType"))
            CXMLUtilities::RemoveXMLElement(previous);
        CXMLUtilities::AddChildNodeAt(Root(), L"//FDT", copy, false, true);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMParameterDocumentImpl::FillDeviceType")
}

bool CDTMParameterDocumentImpl::IsReferenced(const std::wstring& identifier) const {
    // Compared here rather than in a query, so that no identifier text
    // becomes part of a selection.
    for (const XmlNode& reference : m_document->SelectNodes(L"//fdt:ChannelReference"))
        if (reference.GetAttribute(L"idref") == identifier)
            return true;
    return false;
}

// Rebuilds the channel references of DtmDevice from the owner's channel dictionary, with one
// reference for each channel not already named by the internal topology.
void CDTMParameterDocumentImpl::FillChannels() {
    try {
        if (!m_document)
            throw ComError(E_POINTER, L"No parameter document");
        // Removed before the dictionary is looked at, for two reasons: a device left without
        // channels must not keep old references, and IsReferenced below must not find those of the
        // previous refresh.
        if (const XmlNode previous = m_document->SelectSingleNode(L"//DtmDevice/fdt:ChannelReferences"))
            CXMLUtilities::RemoveXMLElement(previous);
        const ComPtr<IChannelDictionary> dictionary = m_owner->GetChannelDictionary();
        LONG count = 0;
        if (!dictionary || FAILED(dictionary->GetCount(&count)) || count <= 0)
            return;
        // References that remain in the document at this point lie outside DtmDevice's own list,
        // so with an internal topology a channel already named there is not listed again.
        const bool hasInternalTopology =
            static_cast<bool>(m_document->SelectSingleNode(L"//InternalTopology"));
        XmlNode references;
        // Dictionary positions run from 1 to count, both included.
        for (LONG position = 1; position <= count; ++position) {
            ComPtr<IUnknown> item;
            // The result is not tested: an item that did not arrive is skipped below, like one
            // that is no FDT channel. A channel that cannot tell its path, by contrast, ends the
            // whole refresh.
            dictionary->GetItem(Variant(position), item.Put());
            const ComPtr<IFdtChannel> channel = item ? item.As<IFdtChannel>() : ComPtr<IFdtChannel>();
            if (!channel)
                continue;
            Bstr path;
            ThrowIfFailed(channel->GetChannelPath(path.Put()), L"IFdtChannel::GetChannelPath");
            const std::wstring identifier = ChannelIdentifier(path.Str());
            if (hasInternalTopology && IsReferenced(identifier))
                continue;
            // Created with the first channel that is really listed, so that no empty
            // ChannelReferences element is left when all are skipped.
            if (!references) {
                references = NewFdtElement(*m_document, L"ChannelReferences");
                CXMLUtilities::AddChildNodeAt(Root(), L"//DtmDevice", references, false, true);
            }
            const XmlNode reference = NewFdtElement(*m_document, L"ChannelReference");
            reference.SetAttribute(L"idref", identifier);
            FillChannelInformation(*channel.Get(), reference);
            references.AppendChild(reference);
        }
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMParameterDocumentImpl::FillChannels")
}

// Adds bus categories and channel modes to a reference. A channel without the configuration
// interface or without protocol text keeps its bare idref, which is not an error.
void CDTMParameterDocumentImpl::FillChannelInformation(IUnknown& channel, const XmlNode& reference) {
    ComPtr<IChannelConfiguration> configuration;
    if (FAILED(channel.QueryInterface(IidOf<IChannelConfiguration>(), configuration.PutVoid())) ||
        !configuration)
        return;
    LONG kind = 0;
    ThrowIfFailed(configuration->GetChannelKind(&kind), L"IChannelConfiguration::GetChannelKind");
    Bstr protocols;
    // A failed call needs no test of its own as long as it leaves the text empty, which the next
    // check handles.
    configuration->GetSupportedProtocolsXML(protocols.Put());
    if (protocols.Str().empty())
        return;
    const XmlNode information = NewFdtElement(*m_document, L"ChannelInformation");
    CXMLUtilities::AddChildNode(reference, information, false, true);

    // Parsed into a document of its own. Only the category values are carried over, into elements
    // created by this document, so no node moves between the two.
    const XmlDocument protocolList =
        GetXMLLoader().LoadFromString(protocols.Str(), true, GetNullNamespaceManager());
    const XmlNodeList categories = protocolList.SelectNodes(L"//fdt:BusCategory");
    // Without this test a protocol text that names no category would produce an empty
    // BusCategories element.
    if (categories.Length() > 0) {
        const XmlNode busCategories = NewFdtElement(*m_document, L"BusCategories");
        CXMLUtilities::AddChildNode(information, busCategories, false, true);
        for (const XmlNode& category : categories) {
            const XmlNode copy = NewFdtElement(*m_document, L"BusCategory");
            copy.SetAttribute(L"busCategory",
                              CXMLUtilities::GetAttributeValue(category, L"", L"busCategory", false));
            busCategories.AppendChild(copy);
        }
    }
    const XmlNode modes = NewFdtElement(*m_document, L"ChannelModes");
    // Each bit is tested by itself, so a channel can have several modes: kind 5 is 1 + 4 and
    // writes communication and processValue, in that order. With none of the three bits set,
    // ChannelModes is still added, but empty.
    for (const auto& [bit, mode] : kChannelModes) {
        if ((kind & bit) == 0)
            continue;
        const XmlNode element = NewFdtElement(*m_document, L"ChannelMode");
        element.SetAttribute(L"channelMode", mode);
        modes.AppendChild(element);
    }
    information.AppendChild(modes);
}
