/*
 * Answers branding queries from one XML file that Initialize loads; until a load succeeds, every
 * query except MakeAbsolutePath comes back empty without a log entry. GetDTMInformation assembles
 * a fresh element on each call, while GetDTMInformationText goes through SharedInformation, which
 * reuses one process-wide text as long as the file's bytes are the same. The path queries run
 * through DocumentPath or DeviceTypePath into RequiredPath, which throws on a missing element.
 * These helpers catch and log, so their callers see only an empty string.
 */
#include "DeviceModel/uiservices/BrandingManager.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FilePaths.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/system/Mutex.h"
#include "platform/system/RegularFile.h"
#include "platform/xml/XmlInputLimits.h"

namespace {

constexpr const wchar_t* kInformationNamespace = L"x-schema:DTMInformationSchema.xml";

// Only its address matters: it lies in the library this code is linked into, which lets
// GetModuleFolder find that library's folder rather than the host program's.
void AnchorForModuleFolder() {}

constexpr const wchar_t* kInformationMethod = L"CBrandingManager::GetDTMInformation";

// Throws the stored failure again so that it passes through the same logging macro as a live one.
// A null pointer means that building met no failure.
void LogInformationFailure(const std::exception_ptr& failure) {
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    }
    ZELMAR_CATCH_AND_LOG(kInformationMethod, L"")
}

// The bytes of the file, when two reads around the document's load agree.
std::optional<std::string> ReadSource(const std::wstring& path, RegularFileContent before) {
    // This second read must come after the parser has finished. If the bytes differ from the first
    // read, nobody can tell which content was parsed, so no bytes are kept and the text is not
    // shared.
    RegularFileContent after = ReadRegularFile(path, XmlInputLimits::kMaxBytes);
    if (!before.read || !after.read || before.bytes != after.bytes)
        return std::nullopt;
    return std::move(before.bytes);
}

} // namespace

CBrandingManager::CBrandingManager()
    : m_moduleFolder(GetModuleFolder(reinterpret_cast<const void*>(&AnchorForModuleFolder))) {}

CBrandingManager::CBrandingManager(std::wstring moduleFolder) : m_moduleFolder(std::move(moduleFolder)) {}

std::wstring CBrandingManager::MakeAbsolutePath(const std::wstring& path) const {
    if (path.find(L":\\") != std::wstring::npos)
        return path;
    return CombinePath(m_moduleFolder, path);
}

bool CBrandingManager::Initialize(const std::wstring& path) {
    try {
        const std::wstring absolute = MakeAbsolutePath(path);
        // Read before the load, so that this read and the one in ReadSource enclose the parser's
        // own reading of the file.
        RegularFileContent before = ReadRegularFile(absolute, XmlInputLimits::kMaxBytes);
        XmlDocument document = GetXMLLoader().LoadFromFile(absolute, false, GetNullNamespaceManager());
        // A well-formed file with another root is refused before either member is touched, so an
        // earlier document stays usable.
        if (!document.SelectSingleNode(L"/DTMBrandingData"))
            return false;
        // Source and document are replaced together, once the load has succeeded. Without agreed
        // bytes the load still counts; only the sharing of the text is off.
        m_source = ReadSource(absolute, std::move(before));
        m_document = std::move(document);
        return true;
    }
    ZELMAR_CATCH_AND_LOG(L"CBrandingManager::Initialize", L"")
    return false;
}

XmlNode CBrandingManager::GetDTMInformation() const {
    std::exception_ptr failure;
    XmlNode information = BuildDTMInformation(failure);
    LogInformationFailure(failure);
    return information;
}

std::wstring CBrandingManager::GetDTMInformationText() const {
    if (!m_document)
        return {};
    // The shared pointer keeps this text alive even if another manager replaces the kept entry in
    // the meantime.
    const std::shared_ptr<const Information> information = SharedInformation();
    LogInformationFailure(information->failure);
    return information->text;
}

std::shared_ptr<const CBrandingManager::Information> CBrandingManager::SharedInformation() const {
    // The last file's information; DTMs of one installation read the same file.
    struct Kept {
        Mutex lock;
        std::string source ZELMAR_GUARDED_BY(lock);
        std::shared_ptr<const Information> information ZELMAR_GUARDED_BY(lock);
    };
    static Kept kept;
    // The file's bytes are the key. Without them there is nothing to compare, so the text is
    // neither looked up here nor stored below.
    if (m_source) {
        MutexLock guard(kept.lock);
        if (kept.information && kept.source == *m_source)
            return kept.information;
    }
    // Built without holding the lock, so other callers do not wait for the XML work. Two callers
    // may therefore build the same text at once, and the later one is kept.
    auto built = std::make_shared<Information>();
    const XmlNode node = BuildDTMInformation(built->failure);
    built->text = node ? node.Xml() : std::wstring();
    if (m_source) {
        MutexLock guard(kept.lock);
        // Key and value change under one lock, so a reader cannot pair one file's bytes with
        // another file's text.
        kept.source = *m_source;
        kept.information = built;
    }
    return built;
}

XmlNode CBrandingManager::BuildDTMInformation(std::exception_ptr& failure) const {
    XmlNode copy;
    if (!m_document)
        return copy;
    try {
        const XmlNode source = m_document->SelectSingleNode(L"/DTMBrandingData/DTMInformationXML/FDT");
        if (!source)
            return copy;
        // The FDT element is imported into a new document, so adding device types below leaves the
        // loaded branding document as it was.
        XmlDocument result;
        copy = result.AppendChild(result.ImportNode(source, true));
        XmlNode deviceTypes = copy.SelectSingleNode(L"./DtmInfo/DtmDeviceTypes");
        // A missing list is created in the information namespace. Without a DtmInfo element there
        // is no place for it, and the copy is returned with no failure recorded.
        if (!deviceTypes) {
            const XmlNode info = copy.SelectSingleNode(L"./DtmInfo");
            if (!info)
                return copy;
            deviceTypes = info.AppendChild(result.CreateElementNs(L"DtmDeviceTypes", kInformationNamespace));
        }
        for (const XmlNode& deviceType : m_document->SelectNodes(L"//SupportedDeviceTypes/DeviceType")) {
            const XmlNode description = deviceType.SelectSingleNode(L"./DeviceTypeInfoXML/fdt:DtmDeviceType");
            // One device type without a description ends the loop. If the second of three lacks
            // it, the copy holds the first but neither the second nor the third.
            if (!description)
                throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidXPath,
                                     L"DeviceTypeInfoXML/fdt:DtmDeviceType");
            deviceTypes.AppendChild(result.ImportNode(description, true));
        }
    } catch (...) {
        // The copy is declared outside the try block, so whatever was built before the failure is
        // still returned with it.
        failure = std::current_exception();
    }
    return copy;
}

// Needs a loaded document, which the callers check. With duplicate names the first in the file
// wins, and an element without a name attribute matches nothing, not even an empty name.
XmlNode CBrandingManager::FindDeviceType(const std::wstring& name) const {
    for (const XmlNode& deviceType :
         m_document->SelectNodes(L"/DTMBrandingData/SupportedDeviceTypes/DeviceType"))
        if (deviceType.GetAttribute(L"name") == name)
            return deviceType;
    return {};
}

XmlNode CBrandingManager::GetDeviceIdentInformation(const std::wstring& deviceTypeName,
                                                    const std::wstring& protocolId) const {
    if (!m_document)
        return {};
    try {
        const XmlNode deviceType = FindDeviceType(deviceTypeName);
        if (!deviceType)
            return {};
        for (const XmlNode& ident : deviceType.SelectNodes(L"./DTMDeviceIdentInfoXML"))
            if (ident.GetAttribute(L"protocolId") == protocolId)
                return ident.SelectSingleNode(L"./FDT");
    }
    ZELMAR_CATCH_AND_LOG(L"CBrandingManager::GetDeviceIdentInformation", L"")
    return {};
}

std::wstring CBrandingManager::RequiredPath(const wchar_t* operation, const XmlNode& element,
                                            const wchar_t* describe) const {
    if (!element)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kInvalidXPath, describe);
    return MakeAbsolutePath(CXMLUtilities::GetAttributeValue(element, L"", L"path", true));
}

std::wstring CBrandingManager::DocumentPath(const wchar_t* operation, const wchar_t* query,
                                            const wchar_t* describe) const {
    if (!m_document)
        return {};
    try {
        return RequiredPath(operation, m_document->SelectSingleNode(query), describe);
    }
    ZELMAR_CATCH_AND_LOG(operation, L"")
    return {};
}

std::wstring CBrandingManager::GetCompanyLogoPath() const {
    return DocumentPath(L"CBrandingManager::GetCompanyLogoPath", L"/DTMBrandingData/CompanyLogo",
                        L"CompanyLogo");
}

std::wstring CBrandingManager::GetAboutFilePath() const {
    return DocumentPath(L"CBrandingManager::GetAboutFilePath", L"/DTMBrandingData/AboutFile", L"AboutFile");
}

std::wstring CBrandingManager::DeviceTypePath(const wchar_t* operation, const std::wstring& name,
                                              const wchar_t* child) const {
    if (!m_document)
        return {};
    try {
        const XmlNode deviceType = FindDeviceType(name);
        // An unknown device type and a missing child both become an empty element here, so
        // RequiredPath reports them as the same logged failure.
        const XmlNode element =
            deviceType ? deviceType.SelectSingleNode(std::wstring(L"./") + child) : XmlNode();
        return RequiredPath(operation, element, child);
    }
    ZELMAR_CATCH_AND_LOG(operation, L"")
    return {};
}

std::wstring CBrandingManager::GetDevicePicturePath(const std::wstring& deviceTypeName) const {
    return DeviceTypePath(L"CBrandingManager::GetDevicePicturePath", deviceTypeName, L"DevicePicture");
}

std::wstring CBrandingManager::GetLargeDevicePicturePath(const std::wstring& deviceTypeName) const {
    if (!deviceTypeName.empty())
        return DeviceTypePath(L"CBrandingManager::GetLargeDevicePicturePath", deviceTypeName,
                              L"LargeDevicePicture");
    // This query searches at any depth, so it also finds a picture inside a device type. The
    // ordinary picture and the icon have no such fallback for an empty name.
    return DocumentPath(L"CBrandingManager::GetLargeDevicePicturePath", L"//LargeDevicePicture",
                        L"LargeDevicePicture");
}

std::wstring CBrandingManager::GetDeviceIconPath(const std::wstring& deviceTypeName) const {
    return DeviceTypePath(L"CBrandingManager::GetDeviceIconPath", deviceTypeName, L"DeviceIcon");
}
