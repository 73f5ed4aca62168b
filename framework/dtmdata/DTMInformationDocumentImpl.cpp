/*
 * Keeps one XML document that a template load fills and translates, and that the other operations
 * then read or edit in place through path selections. A load therefore has to come first; without
 * a document the reads throw. The optional status decides whether the release and build parts of
 * the FDT version take part, and it is passed on to each device type attached here. Most
 * operations run inside a try block whose closing macro rethrows under the method's name.
 */
#include "framework/dtmdata/DTMInformationDocumentImpl.h"

#include "framework/dtmdata/DeviceType.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/Translator.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/com/ComError.h"
#include "ui/text/Conversions.h"

std::unique_ptr<CDTMInformationDocument> CreateDTMInformationDocument() {
    return std::make_unique<CDTMInformationDocumentImpl>();
}

namespace {
std::uint32_t ReadVersionNumber(const XmlNode& root, const wchar_t* xpath) {
    return CConversions::to_ulong(CXMLUtilities::GetNodeValue(root, xpath, false).c_str(), 10);
}
} // namespace

// The empty handle leaves the missing document to the caller: GetFdtVersion tests for it, while
// the setters pass it on to CXMLUtilities.
XmlNode CDTMInformationDocumentImpl::Root() const {
    return m_document ? m_document->Node() : XmlNode();
}

bool CDTMInformationDocumentImpl::IsFdt121Frame() const {
    // Without a status the frame has not stated a version, so it is FDT 1.2.
    return m_status && m_status->GetFdtVersion() >= 1;
}

// Shared by both template loads, which differ only in the callable that produces the document. The
// function name is that of the public method, so a rethrown error names the entry point and not
// this helper.
template <class LoadInto> void CDTMInformationDocumentImpl::Load(const wchar_t* function, LoadInto loadInto) {
    try {
        // Dropped before loading, so that a source that cannot be loaded does not leave the former
        // document looking like the new one.
        m_document.reset();
        m_document = loadInto();
        Translate();
    }
    ZELMAR_CATCH_AND_RETHROW(function)
}

void CDTMInformationDocumentImpl::LoadTemplate(const std::wstring& xml) {
    // Capturing by reference is enough, as Load calls the lambda before it returns.
    Load(L"CDTMInformationDocumentImpl::LoadTemplate",
         [&] { return GetXMLLoader().LoadFromString(xml, false, GetFdtNamespaceManager()); });
}

void CDTMInformationDocumentImpl::LoadTemplateFromFile(const std::wstring& path) {
    Load(L"CDTMInformationDocumentImpl::LoadTemplateFromFile",
         [&] { return GetXMLLoader().LoadFromFile(path, false, GetFdtNamespaceManager()); });
}

void CDTMInformationDocumentImpl::Translate() {
    try {
        CTranslator().TranslateAttributeValues(Root());
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMInformationDocumentImpl::Translate")
}

std::wstring CDTMInformationDocumentImpl::GetXML() {
    // Throws where the parameter document's GetXML returns an empty string, so callers cannot
    // treat the two alike.
    if (!m_document)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, std::wstring());
    return m_document->Xml();
}

std::int32_t CDTMInformationDocumentImpl::GetDeviceTypeCount() {
    try {
        // A missing document is an error here and not a count of 0, which GetDeviceType and
        // ContainsDeviceType inherit by calling this method.
        if (!m_document)
            throw ComError(E_POINTER, L"No information document");
        return static_cast<std::int32_t>(m_document->SelectNodes(L"//fdt:DtmDeviceType").Length());
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMInformationDocumentImpl::GetDeviceTypeCount")
}

bool CDTMInformationDocumentImpl::GetDeviceType(std::int32_t position, CDeviceType& deviceType) {
    try {
        // The order of the tests matters: position -1 gives false even without a document, while
        // position 0 without one throws from the count.
        if (position < 0 || position >= GetDeviceTypeCount())
            return false;
        const XmlNode element = m_document->SelectSingleNode(L"//DtmDeviceTypes/fdt:DtmDeviceType[" +
                                                             std::to_wstring(position) + L"]");
        if (!element)
            return false;
        deviceType.Attach(*m_document, element, m_status);
        return true;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMInformationDocumentImpl::GetDeviceType")
}

// Attaches one candidate object to one element after another and compares it with the given device
// type. Id and name must both agree; the same id under another name is no match, and vendor,
// version and date are not compared.
bool CDTMInformationDocumentImpl::ContainsDeviceType(const CDeviceType& deviceType) {
    CDeviceType candidate;
    const std::int32_t count = GetDeviceTypeCount();
    for (std::int32_t position = 0; position < count; ++position) {
        if (!GetDeviceType(position, candidate))
            continue;
        if (candidate.GetDtmDevTypeID() == deviceType.GetDtmDevTypeID() &&
            candidate.GetVerInfo_Name() == deviceType.GetVerInfo_Name())
            return true;
    }
    return false;
}

// A null device type is ignored, even when no document is loaded. Nothing here looks for an equal
// entry, so a caller that wants no duplicates asks ContainsDeviceType first.
void CDTMInformationDocumentImpl::AddDeviceType(const CDeviceType* deviceType) {
    try {
        if (!deviceType)
            return;
        const XmlNode copy = deviceType->GetNode();
        if (!m_document)
            throw ComError(E_POINTER, L"No information document");
        CXMLUtilities::AddChildNodeAt(Root(), L"//DtmDeviceTypes", copy, false, false);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMInformationDocumentImpl::AddDeviceType")
}

void CDTMInformationDocumentImpl::SetFdtVersion(std::uint32_t major, std::uint32_t minor,
                                                std::uint32_t release, std::uint32_t build) {
    try {
        const XmlNode root = Root();
        CXMLUtilities::SetAttributeValue(root, L"//FDTVersion", L"major", std::to_wstring(major));
        CXMLUtilities::SetAttributeValue(root, L"//FDTVersion", L"minor", std::to_wstring(minor));
        // Given 1, 2, 1, 0 without a status, only major 1 and minor 2 are written; release and
        // build attributes already in the template stay as they are.
        if (!IsFdt121Frame())
            return;
        CXMLUtilities::SetAttributeValue(root, L"//FDTVersion", L"release", std::to_wstring(release));
        CXMLUtilities::SetAttributeValue(root, L"//FDTVersion", L"build", std::to_wstring(build));
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMInformationDocumentImpl::SetFdtVersion")
}

void CDTMInformationDocumentImpl::GetFdtVersion(std::uint32_t& major, std::uint32_t& minor,
                                                std::uint32_t& release, std::uint32_t& build) {
    major = minor = release = build = 0;
    try {
        const XmlNode root = Root();
        if (!root)
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidArgument, std::wstring());
        major = ReadVersionNumber(root, L"//FDTVersion/@major");
        minor = ReadVersionNumber(root, L"//FDTVersion/@minor");
        if (!IsFdt121Frame())
            return;
        release = ReadVersionNumber(root, L"//FDTVersion/@release");
        build = ReadVersionNumber(root, L"//FDTVersion/@build");
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMInformationDocumentImpl::GetFdtVersion")
}

void CDTMInformationDocumentImpl::SetVersionInformation(const std::wstring& name, const std::wstring& vendor,
                                                        const std::wstring& version,
                                                        const std::wstring& date) {
    try {
        const XmlNode root = Root();
        // This element belongs to the FDT data types itself, so its attributes go without prefix.
        // DtmSchemaPath in AddSchemaPath belongs to the information schema and has to write "fdt:"
        // before the attributes it borrows.
        static constexpr const wchar_t* kTarget = L"//DtmInfo/fdt:VersionInformation";
        CXMLUtilities::SetAttributeValue(root, kTarget, L"name", name);
        CXMLUtilities::SetAttributeValue(root, kTarget, L"vendor", vendor);
        CXMLUtilities::SetAttributeValue(root, kTarget, L"version", version);
        CXMLUtilities::SetAttributeValue(root, kTarget, L"date", date);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMInformationDocumentImpl::SetVersionInformation")
}

// Finds the DtmSchemaPaths container or creates it on first use, then adds one entry. Calling it
// twice with the same values gives two entries.
void CDTMInformationDocumentImpl::AddSchemaPath(const std::wstring& busCategory, const std::wstring& path) {
    try {
        if (!m_document)
            throw ComError(E_POINTER, L"No information document");
        // Taken from the root element, so that the new unprefixed elements join the document's own
        // namespace and are found by the same selections as the template's.
        const std::wstring namespaceUri = m_document->DocumentElement().NamespaceUri();
        XmlNode paths = m_document->SelectSingleNode(L"//DtmSchemaPaths");
        if (!paths) {
            const XmlNode info = m_document->SelectSingleNode(L"//DtmInfo");
            if (!info)
                throw ComError(E_POINTER, L"No DtmInfo element");
            CXMLUtilities::InsertChildInOrder(info,
                                              m_document->CreateElementNs(L"DtmSchemaPaths", namespaceUri),
                                              {L"FDTVersion", L"fdt:VersionInformation"});
            // Selected again after the insertion, which also proves that the new container can be
            // found; without it the entry would have no parent.
            paths = m_document->SelectSingleNode(L"//DtmSchemaPaths");
            if (!paths)
                throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidXmlFormat, std::wstring());
        }
        // Placed first, so that the attributes' fdt prefix binds in the tree.
        const XmlNode entry = m_document->CreateElementNs(L"DtmSchemaPath", namespaceUri);
        CXMLUtilities::AddChildNode(paths, entry, false, true);
        CXMLUtilities::SetAttributeValue(entry, L".", L"fdt:busCategory", busCategory);
        CXMLUtilities::SetAttributeValue(entry, L".", L"fdt:path", path);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMInformationDocumentImpl::AddSchemaPath")
}
