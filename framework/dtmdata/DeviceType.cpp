/*
 * Reads, edits, compares and saves one fdt:DtmDeviceType element that stays in a DOM tree instead
 * of being copied into fields. ReadFromXML or Attach must supply the element first; the getters
 * then run XPath queries against it, and a document built from it carries a deep copy, full or
 * reduced to the known names. Editing methods build a new element in m_document, fill it, place it
 * by the child order table or in a container, and set m_modified last. The tables at the top drive
 * the child order, the document kinds and the reduction, so a new element or attribute usually
 * starts there.
 */
#include "framework/dtmdata/DeviceType.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/XMLComparer.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/com/CalendarDate.h"
#include "platform/com/ComError.h"
#include "platform/system/SystemTime.h"
#include "platform/system/TextConversion.h"
#include "ui/text/Conversions.h"
#include "ui/text/FdtEnumerations.h"
#include "ui/text/StringUtilities.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
// NewElement creates elements in this namespace and FindKnown compares against it, so an element
// with a familiar local name in another namespace counts as unknown.
constexpr const wchar_t* kFdtNamespace = L"x-schema:FDTDataTypesSchema.xml";

// The children of fdt:DtmDeviceType in the order the element keeps them (the
// schema's order); a new child goes behind those named before it.
constexpr std::wstring_view kChildOrder[] = {
    L"VersionInformation", L"SupportedLanguages", L"BusCategories",     L"DeviceIcon",
    L"DtmDocuments",       L"DeviceBitmap",       L"ClassificationIds", L"DataSetFormats",
};

// The child of fdt:DtmDocument for each document kind, by kind.
struct DocumentKind {
    // Local name without prefix: GetDtmDocument puts "fdt:" in front for its query, and NewElement
    // does the same when it creates the child.
    std::wstring_view element;
    const wchar_t* pathAttribute;
    // Decides whether GetDtmDocument writes its parameters output and whether AddDtmDocument
    // stores the parameters it was given.
    bool hasParameters;
};
// The index is the public kind number: kDocumentFile is 0, kDocumentUrl 1 and kDocumentExe 2.
// Reordering the rows would change what callers get and pass. The order also sets precedence,
// since GetDtmDocument stops at the first row whose child exists.
constexpr DocumentKind kDocumentKinds[] = {
    {L"DocumentFile", L"file", false},
    {L"DocumentUrl", L"url", false},
    {L"DocumentExe", L"file", true},
};

// What an element of a device type holds besides its attributes: only the
// known children, with no text (the frame's schemas allow none there), or,
// when the DTM does not read its content, whatever it holds.
enum class Content { KnownChildren, Whole };

// What the DTM knows of each element of a device type: its attributes, its
// children and what else it holds.
struct KnownElement {
    // Local name, compared after FindKnown has checked the namespace.
    std::wstring_view name;
    // Compared with the attribute's full name, so a prefixed attribute does not match an entry
    // here and is removed.
    std::vector<std::wstring_view> attributes;
    // The allowed children by parent: an element that has a row of its own is still removed when
    // it stands under a parent that does not list it, such as a DocumentFile directly in a
    // BusCategory.
    std::vector<std::wstring_view> children;
    // With the default and an empty child list, as for DeviceIcon, an element loses its child
    // elements and its text.
    Content content = Content::KnownChildren;
};
// The first row must stay DtmDeviceType, because GetKnownNode starts from index 0. A name added to
// a children list also needs a row here; without one FindKnown returns null and the child is
// dropped despite being listed.
const KnownElement kKnownElements[] = {
    {L"DtmDeviceType",
     {L"deviceTypeInformation", L"deviceTypeInformationPath", L"subDeviceType", L"manufacturerId",
      L"deviceTypeId", L"dtmDevTypeID", L"dtmDevTypeIDVersion", L"classificationId"},
     {std::begin(kChildOrder), std::end(kChildOrder)}},
    {L"VersionInformation", {L"name", L"vendor", L"version", L"date"}, {}},
    {L"SupportedLanguages", {}, {}, Content::Whole},
    {L"BusCategories", {}, {L"BusCategory"}},
    {L"BusCategory", {L"busCategory", L"busCategoryName"}, {L"CommunicationTypeEntry", L"PhysicalLayer"}},
    {L"CommunicationTypeEntry", {L"communicationType"}, {}},
    {L"PhysicalLayer", {}, {}, Content::Whole},
    {L"DeviceIcon", {L"path", L"deviceGraphicState"}, {}},
    {L"DeviceBitmap", {L"path", L"deviceGraphicState"}, {}},
    {L"DtmDocuments", {}, {L"DtmDocument"}},
    {L"DtmDocument",
     {L"label", L"documentClassification", L"documentLanguageId"},
     {L"DocumentFile", L"DocumentUrl", L"DocumentExe"}},
    {L"DocumentFile", {L"file"}, {}},
    {L"DocumentUrl", {L"url"}, {}},
    {L"DocumentExe", {L"file", L"parameters"}, {}},
    {L"ClassificationIds", {}, {}, Content::Whole},
    {L"DataSetFormats", {}, {L"Current", L"Supported"}},
    {L"Current", {L"dataSetID", L"description"}, {}},
    {L"Supported", {L"dataSetID", L"levelOfSupport", L"description"}, {}},
};

bool Lists(const std::vector<std::wstring_view>& names, std::wstring_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Null means unknown, either by namespace or by name. The pointer refers into the static table and
// needs no release.
const KnownElement* FindKnown(const XmlNode& element) {
    if (element.NamespaceUri() != kFdtNamespace)
        return nullptr;
    const std::wstring name = element.BaseName();
    const auto found = std::find_if(std::begin(kKnownElements), std::end(kKnownElements),
                                    [&](const KnownElement& known) { return known.name == name; });
    return found == std::end(kKnownElements) ? nullptr : &*found;
}

// Removes each attribute and child element the DTM does not know, and text
// where it takes none, below too.
void KeepKnown(const XmlNode& element, const KnownElement& known) {
    // Returns before the attributes are looked at too, so an element such as SupportedLanguages or
    // PhysicalLayer is kept exactly as it was read.
    if (known.content == Content::Whole)
        return;
    // Names are gathered first and removed afterwards, so that the walk over the attributes does
    // not run over a collection that is changing.
    std::vector<std::wstring> unknown;
    for (const XmlNode& attribute : element.Attributes()) {
        std::wstring name = attribute.Name();
        // Namespace declarations appear among the attributes and are not in the table. They have
        // to survive, because the prefixes of the element and its children depend on them.
        const bool declaration = name == L"xmlns" || name.starts_with(L"xmlns:");
        if (!declaration && !Lists(known.attributes, name))
            unknown.push_back(std::move(name));
    }
    for (const std::wstring& name : unknown)
        element.RemoveAttribute(name);
    for (XmlNode child = element.FirstChild(); child;) {
        // Taken before the child may be removed, since a removed node no longer has a sibling to
        // continue from.
        const XmlNode next = child.NextSibling();
        if (child.Type() == XmlNodeType::Element) {
            const KnownElement* childKnown = FindKnown(child);
            if (childKnown && Lists(known.children, childKnown->name))
                KeepKnown(child, *childKnown);
            else
                element.RemoveChild(child);
        } else if (child.Type() == XmlNodeType::Text || child.Type() == XmlNodeType::CData) {
            // Node types other than elements, text and CDATA, such as comments, stay in place.
            element.RemoveChild(child);
        }
        child = next;
    }
}

// The root declares the fdt prefix and opens the container, so bus category markup can be pasted
// in between as it is. The closing text has to match the two elements opened here.
constexpr const wchar_t* kProtocolsOpening =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>";
constexpr const wchar_t* kProtocolsClosing = L"</fdt:BusCategories></FDT>";

// The empty path addresses the node itself. Callers treat an empty result as a missing attribute,
// so an attribute that is present but empty looks the same to them.
std::wstring Attribute(const XmlNode& node, const wchar_t* name) {
    return CXMLUtilities::GetAttributeValue(node, L"", name, false);
}

void SetAttribute(const XmlNode& node, const wchar_t* name, const std::wstring& value) {
    CXMLUtilities::SetAttributeValue(node, L"", name, value);
}

std::wstring GraphicState(const XmlNode& graphic) {
    return Attribute(graphic, L"deviceGraphicState");
}

// The path of the first graphic whose state text equals the given one.
std::wstring PathOfState(const XmlNodeList& graphics, const std::wstring& stateText) {
    // The first match in the list wins. A graphic without a state reads as an empty state text and
    // so does not match a state that has a text.
    for (const XmlNode& graphic : graphics)
        if (GraphicState(graphic) == stateText)
            return Attribute(graphic, L"path");
    return {};
}

// Takes the variant by value, so the conversion changes a private copy. The length comes from
// SysStringLen, which gives 0 for a null BSTR and counts embedded zero characters.
std::wstring VariantText(Variant value) {
    ThrowIfFailed(value.ChangeType(VT_BSTR));
    return std::wstring(value.bstrVal, SysStringLen(value.bstrVal));
}
} // namespace

CDeviceType::CDeviceType(const std::wstring& xml, IDTMStatus* status) : m_status(status) {
    // Has to come before the flag is set, because a successful read clears m_modified. A
    // description made from a text has not been saved yet and must count as dirty.
    ReadFromXML(xml);
    m_modified = true;
}

// The operation name goes into the location of the exception, so each caller passes its own.
// Methods that catch and log call this before their try block; inside it the failure would be
// swallowed.
void CDeviceType::RequireElement(const wchar_t* operation) const {
    if (!m_element)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kClassNotInitialized, std::wstring());
}

// ---- persistence, binding, comparison ----

void CDeviceType::ReadFromXML(const std::wstring& text) {
    try {
        GetLogger().Log(LogLevel::LibraryTrace, L"", ZELMAR_LOCATION(LocationText::kCDeviceType_LoadFromXML),
                        L"", L"");
        XmlDocument document = GetXMLLoader().LoadFromString(text, false, GetFdtNamespaceManager());
        // Searches at any depth and takes the first match in document order, so further device
        // types in the same text are ignored.
        const XmlNode element = document.SelectSingleNode(L"//fdt:DtmDeviceType");
        if (!element)
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCDeviceType_ReadFromXML),
                                 ErrorCode::kInvalidXmlFormat, text);
        // The members change only from here on, after parsing and the search have succeeded; this
        // is what keeps the previous element on a failure. Both are replaced together, because
        // NewElement creates its nodes in m_document for use under m_element.
        m_document = std::move(document);
        m_element = element;
        m_modified = false;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDeviceType::ReadFromXML")
}

// Leaves the modified flag alone; whoever has stored the text clears it with ResetDirty.
std::wstring CDeviceType::WriteToXML() {
    RequireElement(L"CDeviceType::WriteToXML");
    return m_element.Xml();
}

// The element is shared, not copied: a later setter here writes straight into the other object's
// document. The flag starts cleared because nothing has been changed through this description yet.
void CDeviceType::Attach(const XmlDocument& document, const XmlNode& element, IDTMStatus* status) {
    m_document = document;
    m_element = element;
    m_status = status;
    m_modified = false;
}

XmlNode CDeviceType::GetNode() const {
    RequireElement(L"CDeviceType::GetNode");
    // Copied into a document of its own, which goes with the last handle: a
    // copy made in the element's document would stay there as long as the
    // device type, and every refresh of a document takes one.
    return XmlDocument().ImportNode(m_element, true);
}

XmlNode CDeviceType::GetKnownNode() const {
    const XmlNode copy = GetNode();
    // Works on the copy, so the names removed here are still in the stored element and are written
    // by WriteToXML. Index 0 is the DtmDeviceType row.
    KeepKnown(copy, kKnownElements[0]);
    return copy;
}

// Assignment copies handles, so both descriptions then refer to one element: a SetSubDeviceType on
// the target is also visible in the source. The modified flags are separate after this and can
// drift apart.
void CDeviceType::CopyTo(CDeviceType& target) const {
    target = *this;
}

bool CDeviceType::IsEqual(const CDeviceType& other) const {
    return CXMLComparer().IsEqual(m_element, other.m_element);
}

// ---- attributes ----

std::wstring CDeviceType::ReadText(const wchar_t* operation, const wchar_t* xpath, bool required) const {
    RequireElement(operation);
    // The path is relative to the device type element. With required set, a missing node is an
    // error; otherwise it reads as an empty text.
    return CXMLUtilities::GetNodeValue(m_element, xpath, required);
}

std::uint32_t CDeviceType::ReadNumber(const wchar_t* operation, const wchar_t* xpath) const {
    std::wstring text = ReadText(operation, xpath, false);
    // The conversion negates a minus sign that follows blanks (" -1" would be
    // 4294967295); without the blanks it refuses every minus sign.
    const auto digits = std::find_if_not(text.begin(), text.end(),
                                         [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)); });
    text.erase(text.begin(), digits);
    // A text of "  42" arrives here as "42" and gives 42, while " -1" arrives as "-1" and is
    // refused. A missing attribute arrives as an empty text, which is refused as well, so there is
    // no default number.
    return CConversions::to_ulong(text.c_str(), 10);
}

std::wstring CDeviceType::GetVerInfo_Date(bool formatted) const {
    RequireElement(L"CDeviceType::GetVerInfo_Date");
    const XmlNode date = m_element.SelectSingleNode(L"fdt:VersionInformation/@date");
    // A missing date gives an empty text in both forms; the conversions below run only for a date
    // that exists.
    if (!date)
        return {};
    Variant value = date.TypedValue();
    if (!formatted)
        return VariantText(std::move(value));
    // The formatted form goes from the typed value to a VARIANT date, then to SYSTEMTIME, then to
    // the short date text. Each step can refuse the value, and each refusal throws.
    ThrowIfFailed(value.ChangeType(VT_DATE));
    SYSTEMTIME time;
    if (!VariantTimeToSystemTime(value.date, &time))
        throw ComError(DISP_E_OVERFLOW);
    return FormatShortDate(time);
}

std::wstring CDeviceType::GetVerInfo_Version() const {
    return ReadText(L"CDeviceType::GetVerInfo_Version", L"fdt:VersionInformation/@version", false);
}

std::wstring CDeviceType::GetVerInfo_Name() const {
    // The name is the one text getter here that insists on its attribute; the others answer with
    // an empty text when theirs is missing.
    return ReadText(L"CDeviceType::GetVerInfo_Name", L"fdt:VersionInformation/@name", true);
}

std::wstring CDeviceType::GetVerInfo_Vendor() const {
    return ReadText(L"CDeviceType::GetVerInfo_Vendor", L"fdt:VersionInformation/@vendor", false);
}

std::wstring CDeviceType::GetDeviceTypeInformation() const {
    return ReadText(L"CDeviceType::GetDeviceTypeInformation", L"@deviceTypeInformation", false);
}

std::wstring CDeviceType::GetSubDeviceType() const {
    return ReadText(L"CDeviceType::GetSubDeviceType", L"@subDeviceType", false);
}

std::wstring CDeviceType::GetDeviceTypeInformationPath() const {
    return ReadText(L"CDeviceType::GetDeviceTypeInformationPath", L"@deviceTypeInformationPath", false);
}

std::wstring CDeviceType::GetDtmDevTypeID() const {
    return ReadText(L"CDeviceType::GetDtmDevTypeID", L"@dtmDevTypeID", false);
}

std::uint32_t CDeviceType::GetManufacturerId() const {
    return ReadNumber(L"CDeviceType::GetManufacturerId", L"@manufacturerId");
}

std::uint32_t CDeviceType::GetDeviceTypeId() const {
    return ReadNumber(L"CDeviceType::GetDeviceTypeId", L"@deviceTypeId");
}

std::uint32_t CDeviceType::GetDtmDevTypeIDVersion() const {
    return ReadNumber(L"CDeviceType::GetDtmDevTypeIDVersion", L"@dtmDevTypeIDVersion");
}

// ---- icons, bitmaps, documents, data-set formats ----

std::wstring CDeviceType::GetDeviceIcon(std::int32_t state) const {
    RequireElement(L"CDeviceType::GetDeviceIcon");
    try {
        const std::wstring stateText = DeviceGraphicStateToString(state);
        const XmlNodeList icons = m_element.SelectNodes(L".//fdt:DeviceIcon");
        // A single icon without a state stands for every state.
        if (icons.Length() == 1) {
            // One icon with no state answers for any state, but one icon with a different state
            // gives an empty path. As soon as there are two icons, an icon without state no longer
            // serves as the fallback and the states have to match.
            const std::wstring iconState = GraphicState(icons.Item(0));
            return iconState.empty() || iconState == stateText ? Attribute(icons.Item(0), L"path")
                                                               : std::wstring();
        }
        return PathOfState(icons, stateText);
    }
    ZELMAR_CATCH_AND_LOG(L"CDeviceType::GetDeviceIcon", L"")
    return {};
}

std::wstring CDeviceType::GetDeviceBitmap(std::int32_t state) const {
    RequireElement(L"CDeviceType::GetDeviceBitmap");
    try {
        return PathOfState(m_element.SelectNodes(L".//fdt:DeviceBitmap"), DeviceGraphicStateToString(state));
    }
    ZELMAR_CATCH_AND_LOG(L"CDeviceType::GetDeviceBitmap", L"")
    return {};
}

bool CDeviceType::GetDtmDocument(std::int32_t classification, std::uint32_t languageId, std::int32_t& kind,
                                 std::wstring& label, std::wstring& path, std::wstring& parameters) const {
    RequireElement(L"CDeviceType::GetDtmDocument");
    try {
        // Both values come from our own tables and numbers, never from outside.
        std::wstring query = L".//fdt:DtmDocument[@documentClassification='" +
                             DocumentClassificationToString(classification) + L"'";
        // The language condition is added only if some document, of whatever classification, names
        // a language. From then on a document without a language no longer matches a request for
        // one: asking for 1033 requires @documentLanguageId='1033'. A languageId of 0 asks for no
        // particular language. The bracket left open above is closed in the selection below.
        if (languageId != 0 && m_element.SelectSingleNode(L".//fdt:DtmDocument[@documentLanguageId]"))
            query += L" and @documentLanguageId='" + CConversions::to_string(languageId) + L"'";
        const XmlNode document = m_element.SelectSingleNode(query + L"]");
        if (!document)
            return false;
        // Written before the kind is known, so a document with none of the three children still
        // changes the label although the result is false.
        label = Attribute(document, L"label");
        for (std::size_t k = 0; k < std::size(kDocumentKinds); ++k) {
            const DocumentKind& documentKind = kDocumentKinds[k];
            const XmlNode child = document.SelectSingleNode(L"fdt:" + std::wstring(documentKind.element));
            if (!child)
                continue;
            kind = static_cast<std::int32_t>(k);
            path = Attribute(child, documentKind.pathAttribute);
            // For a file or URL the caller's parameters string keeps whatever it held before the
            // call.
            if (documentKind.hasParameters)
                parameters = Attribute(child, L"parameters");
            return true;
        }
    }
    ZELMAR_CATCH_AND_LOG(L"CDeviceType::GetDtmDocument", L"")
    return false;
}

std::wstring CDeviceType::GetCurrentDataSetFormat() const {
    RequireElement(L"CDeviceType::GetCurrentDataSetFormat");
    try {
        return CXMLUtilities::GetAttributeValue(m_element, L".//fdt:DataSetFormats/fdt:Current", L"dataSetID",
                                                false);
    }
    ZELMAR_CATCH_AND_LOG(L"CDeviceType::GetCurrentDataSetFormat", L"")
    return {};
}

// ---- protocols ----

bool CDeviceType::HasProtocol(const std::wstring& protocolId) const {
    RequireElement(L"CDeviceType::HasProtocol");
    // Looks at the categories whatever their communication type, so supported and required
    // protocols both count.
    const XmlNodeList ids = m_element.SelectNodes(L".//fdt:BusCategory/@busCategory");
    return std::any_of(ids.begin(), ids.end(), [&](const XmlNode& id) {
        return CStringUtilities::Compare(id.Text(), protocolId, true);
    });
}

std::wstring CDeviceType::ProtocolList(const XmlNodeList& categories, const wchar_t* operation) {
    // Checked before any text is built, so an empty protocol list document is not returned.
    if (categories.Length() == 0)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kNoProtocolsAvailable, std::wstring());
    std::wstring list = kProtocolsOpening;
    for (const XmlNode& category : categories)
        list += category.Xml();
    return list + kProtocolsClosing;
}

std::wstring CDeviceType::ExtractSupportedProtocols() const {
    RequireElement(L"CDeviceType::ExtractSupportedProtocols");
    // A category that has both entries is in this list and in the required one.
    return ProtocolList(m_element.SelectNodes(
                            L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='supported']"),
                        L"CDeviceType::ExtractSupportedProtocols");
}

std::wstring CDeviceType::ExtractRequiredProtocols() {
    const wchar_t* operation = L"CDeviceType::ExtractRequiredProtocols";
    RequireElement(operation);
    std::vector<XmlNode> categories;
    for (const XmlNode& category : m_element.SelectNodes(
             L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='required']"))
        categories.push_back(category);
    // A bus category without any entry counts as required, and says so from now on.
    for (const XmlNode& category :
         m_element.SelectNodes(L".//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]")) {
        // The entry is added to the element itself, so other descriptions sharing it see it too.
        // On the next call these categories match the first query and no longer this one. The two
        // queries exclude each other, so no category is listed twice; those without an entry
        // follow the required ones, whatever their order in the document.
        const XmlNode entry = NewElement(L"CommunicationTypeEntry", operation);
        SetAttribute(entry, L"communicationType", CommunicationTypeToString(kRequired));
        CXMLUtilities::AddChildNode(category, entry, false, true);
        categories.push_back(category);
    }
    const std::wstring list = ProtocolList(XmlNodeList(std::move(categories)), operation);
    // Runs after the entries have been added, so a list that fails validation still leaves them in
    // the element.
    GetXMLLoader().Validate(ZELMAR_LOCATION(operation), list, true);
    return list;
}

// ---- editing ----

XmlNode CDeviceType::NewElement(std::wstring_view localName, const wchar_t* operation) const {
    // Creates the element without a parent; it is not part of the device type until a caller
    // inserts it. Dereferencing m_document relies on the caller having run RequireElement, since
    // document and element are set together.
    const XmlNode element =
        m_document->CreateNode(XmlNodeType::Element, L"fdt:" + std::wstring(localName), kFdtNamespace);
    if (!element)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kOutOfMemory, std::wstring());
    return element;
}

void CDeviceType::InsertInOrder(const XmlNode& child, std::wstring_view localName) {
    // The names in front of the found one become the list of predecessors. For DtmDocuments these
    // are VersionInformation, SupportedLanguages, BusCategories and DeviceIcon; for
    // VersionInformation the list is empty. A name missing from the table would be given the whole
    // table as predecessors.
    const auto place = std::find(std::begin(kChildOrder), std::end(kChildOrder), localName);
    CXMLUtilities::InsertChildInOrder(m_element, child,
                                      std::vector<std::wstring>(std::begin(kChildOrder), place));
}

XmlNode CDeviceType::ContainerOrNew(std::wstring_view localName, const std::wstring& query,
                                    const wchar_t* operation) {
    // An existing container is reused, so repeated Add calls collect their children in one
    // element. The query must find what localName creates, or the second selection fails and this
    // throws.
    if (const XmlNode container = m_element.SelectSingleNode(query))
        return container;
    InsertInOrder(NewElement(localName, operation), localName);
    // Selected again: an element attached from another document receives a copy.
    if (const XmlNode container = m_element.SelectSingleNode(query))
        return container;
    throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kOutOfMemory, std::wstring());
}

void CDeviceType::SetOwnAttribute(const wchar_t* name, const std::wstring& value) {
    // Comes before the flag, so a write that throws does not mark the description as modified.
    SetAttribute(m_element, name, value);
    m_modified = true;
}

void CDeviceType::SetSubDeviceType(const std::wstring& subDeviceType) {
    RequireElement(L"CDeviceType::SetSubDeviceType");
    SetOwnAttribute(L"subDeviceType", subDeviceType);
}

void CDeviceType::SetDeviceTypeId(std::uint32_t id) {
    RequireElement(L"CDeviceType::SetDeviceTypeId");
    SetOwnAttribute(L"deviceTypeId", CConversions::to_string(id));
}

void CDeviceType::SetDeviceTypeInformationFromString(const std::wstring& information) {
    RequireElement(L"CDeviceType::SetDeviceTypeInformationFromString");
    try {
        SetOwnAttribute(L"deviceTypeInformation", information);
    }
    ZELMAR_CATCH_AND_LOG(L"CDeviceType::SetDeviceTypeInformationFromString", L"")
}

void CDeviceType::SetDtmDevTypeID(const std::wstring& id) {
    RequireElement(L"CDeviceType::SetDtmDevTypeID");
    try {
        SetOwnAttribute(L"dtmDevTypeID", id);
    }
    ZELMAR_CATCH_AND_LOG(L"CDeviceType::SetDtmDevTypeID", L"")
}

void CDeviceType::SetDtmDevTypeIDVersion(std::int32_t version) {
    RequireElement(L"CDeviceType::SetDtmDevTypeIDVersion");
    try {
        SetOwnAttribute(L"dtmDevTypeIDVersion", CConversions::to_string(version));
    }
    ZELMAR_CATCH_AND_LOG(L"CDeviceType::SetDtmDevTypeIDVersion", L"")
}

void CDeviceType::SetDeviceTypeInformationFromFile(const std::wstring& path) {
    const wchar_t* operation = L"CDeviceType::SetDeviceTypeInformationFromFile";
    RequireElement(operation);
    try {
        const std::filesystem::path file(WideToUtf8(path));
        std::error_code error;
        // Only a regular file has a length to read; a folder or device counts as missing.
        std::ifstream in;
        // The overload with an error code reports a bad path as false instead of throwing, so it
        // ends in the missing file error below.
        if (std::filesystem::is_regular_file(file, error))
            in.open(file, std::ios::binary);
        if (!in.is_open())
            throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kMissingFile, path);
        in.seekg(0, std::ios::end);
        const std::streamoff length = in.tellg();
        // An empty file, or one that cannot be read to its full length, leaves the previous
        // information in place; the path below is still recorded.
        if (length > 0) {
            std::string bytes(static_cast<std::size_t>(length), '\0');
            in.seekg(0, std::ios::beg);
            in.read(bytes.data(), length);
            if (in.gcount() == length) {
                // Without a zero byte find gives npos and the minimum keeps the full size. The
                // five bytes 'A', 'B', 0, 'C', 'D' shrink to "AB".
                bytes.resize(std::min(bytes.find('\0'), bytes.size()));
                SetOwnAttribute(L"deviceTypeInformation", Utf8ToWide(bytes));
            }
        }
        // Only FDT 1.2.1 frames know the path attribute.
        if (m_status && m_status->GetFdtVersion() > 0)
            SetOwnAttribute(L"deviceTypeInformationPath", path);
    }
    ZELMAR_CATCH_AND_LOG(L"CDeviceType::SetDeviceTypeInformationFromFile", L"")
}

void CDeviceType::SetVersionInfo(const std::wstring& name, const std::wstring& vendor,
                                 const std::wstring& version, const std::wstring& date) {
    const wchar_t* operation = L"CDeviceType::SetVersionInfo";
    RequireElement(operation);
    try {
        // The four attributes overwrite those of an existing element, so a device type keeps a
        // single version entry. An empty argument is stored as an empty text, not skipped.
        const XmlNode information =
            ContainerOrNew(L"VersionInformation", L"./fdt:VersionInformation", operation);
        SetAttribute(information, L"name", name);
        SetAttribute(information, L"vendor", vendor);
        SetAttribute(information, L"version", version);
        SetAttribute(information, L"date", date);
        m_modified = true;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDeviceType::SetVersionInfo")
}

void CDeviceType::AddDeviceIcon(std::int32_t state, const std::wstring& path) {
    const wchar_t* operation = L"CDeviceType::AddDeviceIcon";
    RequireElement(operation);
    const XmlNode withoutState = m_element.SelectSingleNode(L".//fdt:DeviceIcon[not(@deviceGraphicState)]");
    // On an element without icons, a first call with state 3 creates an icon without the
    // attribute, and a second one finds it and replaces its path. Calls with a real state add
    // another icon even if that state is already there.
    if (state == kNoGraphicState && withoutState) {
        SetAttribute(withoutState, L"path", path);
        m_modified = true;
        return;
    }
    const XmlNode icon = NewElement(L"DeviceIcon", operation);
    if (state != kNoGraphicState)
        SetAttribute(icon, L"deviceGraphicState", DeviceGraphicStateToString(state));
    // The attributes are set before the insertion, because an attached element may receive a copy;
    // writes to this handle afterwards would then miss the inserted icon. The other Add methods
    // fill their new elements first for the same reason.
    SetAttribute(icon, L"path", path);
    InsertInOrder(icon, L"DeviceIcon");
    m_modified = true;
}

void CDeviceType::AddDeviceBitmap(std::int32_t state, const std::wstring& path) {
    const wchar_t* operation = L"CDeviceType::AddDeviceBitmap";
    RequireElement(operation);
    const XmlNode bitmap = NewElement(L"DeviceBitmap", operation);
    // Unlike icons, a bitmap is written with a state in every case, and an existing one is not
    // updated.
    SetAttribute(bitmap, L"deviceGraphicState", DeviceGraphicStateToString(state));
    SetAttribute(bitmap, L"path", path);
    InsertInOrder(bitmap, L"DeviceBitmap");
    m_modified = true;
}

void CDeviceType::AddDtmDocument(std::int32_t classification, std::uint32_t languageId, std::int32_t kind,
                                 const std::wstring& label, const std::wstring& path,
                                 const std::wstring& parameters) {
    const wchar_t* operation = L"CDeviceType::AddDtmDocument";
    RequireElement(operation);
    // Checked first because the kind indexes the table below, and before any node is created.
    if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(kDocumentKinds)))
        throw ComError(E_INVALIDARG, L"Unknown document kind " + CConversions::to_string(kind));
    const DocumentKind& documentKind = kDocumentKinds[kind];
    const XmlNode document = NewElement(L"DtmDocument", operation);
    SetAttribute(document, L"label", label);
    SetAttribute(document, L"documentClassification", DocumentClassificationToString(classification));
    // 0 stands for no language, as in GetDtmDocument, and is expressed by leaving the attribute
    // out.
    if (languageId != 0)
        SetAttribute(document, L"documentLanguageId", CConversions::to_string(languageId));
    const XmlNode child = NewElement(documentKind.element, operation);
    SetAttribute(child, documentKind.pathAttribute, path);
    if (documentKind.hasParameters)
        SetAttribute(child, L"parameters", parameters);
    document.AppendChild(child);
    // The container is fetched only once the document is complete, so a failure while building it
    // does not leave an empty DtmDocuments behind.
    const XmlNode documents = ContainerOrNew(L"DtmDocuments", L".//fdt:DtmDocuments", operation);
    CXMLUtilities::AddChildNode(documents, document, false, true);
    m_modified = true;
}

void CDeviceType::AddBusCategory(const std::wstring& protocolId, const std::wstring& name,
                                 std::int32_t communicationType) {
    const wchar_t* operation = L"CDeviceType::AddBusCategory";
    RequireElement(operation);
    const XmlNode categories = ContainerOrNew(L"BusCategories", L".//fdt:BusCategories", operation);
    const XmlNode category = NewElement(L"BusCategory", operation);
    SetAttribute(category, L"busCategory", protocolId);
    if (!name.empty())
        SetAttribute(category, L"busCategoryName", name);
    // Each entry goes first: "supported" ends up before "required".
    for (const std::int32_t type : {kRequired, kSupported}) {
        // Type 1 adds just the required entry. Type 2 passes both rounds: required goes in first,
        // then supported is put ahead of it. A value outside 0 to 2 adds no entry, and
        // ExtractRequiredProtocols counts such a category as required.
        if (communicationType != type && communicationType != kSupportedAndRequired)
            continue;
        const XmlNode entry = NewElement(L"CommunicationTypeEntry", operation);
        SetAttribute(entry, L"communicationType", CommunicationTypeToString(type));
        CXMLUtilities::AddChildNode(category, entry, false, true);
    }
    CXMLUtilities::AddChildNode(categories, category, false, true);
    m_modified = true;
}

void CDeviceType::AddCurrentDataSetFormat(const std::wstring& dataSetId, const std::wstring& description) {
    const wchar_t* operation = L"CDeviceType::AddCurrentDataSetFormat";
    RequireElement(operation);
    const XmlNode formats = ContainerOrNew(L"DataSetFormats", L".//fdt:DataSetFormats", operation);
    // There is one current format, so a second call rewrites it. An empty description then
    // replaces the old one, whereas a newly created element simply goes without the attribute.
    if (const XmlNode current = formats.SelectSingleNode(L"fdt:Current")) {
        SetAttribute(current, L"dataSetID", dataSetId);
        SetAttribute(current, L"description", description);
    } else {
        const XmlNode added = NewElement(L"Current", operation);
        SetAttribute(added, L"dataSetID", dataSetId);
        if (!description.empty())
            SetAttribute(added, L"description", description);
        CXMLUtilities::AddChildNode(formats, added, false, true);
    }
    m_modified = true;
}

void CDeviceType::AddSupportedDataSetFormat(const std::wstring& dataSetId, std::int32_t levelOfSupport,
                                            const std::wstring& description) {
    const wchar_t* operation = L"CDeviceType::AddSupportedDataSetFormat";
    RequireElement(operation);
    const XmlNode formats = m_element.SelectSingleNode(L".//fdt:DataSetFormats");
    // The container is not created here, because it would then hold a supported format without a
    // current one.
    if (!formats) {
        GetLogger().Log(LogLevel::Error, L"", ZELMAR_LOCATION(operation),
                        L"You should call CDeviceType::AddCurrentDataSetFormat first.", L"");
        return;
    }
    const XmlNode supported = NewElement(L"Supported", operation);
    SetAttribute(supported, L"dataSetID", dataSetId);
    SetAttribute(supported, L"levelOfSupport", LevelOfSupportToString(levelOfSupport));
    SetAttribute(supported, L"description", description);
    // The last argument differs from the one used for Current, which is put first; supported
    // formats go behind it.
    CXMLUtilities::AddChildNode(formats, supported, false, false);
    m_modified = true;
}
