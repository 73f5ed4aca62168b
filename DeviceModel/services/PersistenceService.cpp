/*
 * Turns the bytes of two data sets and the state of registered items into one XML text, and such a
 * text back into them. Saving fills in a fixed empty document. Loading runs in stages, with
 * LoadedData carrying the results from one to the next: parse, compare the version, decode,
 * replace the bytes, hand the items their texts, clear the modified flag. ReadData returns a
 * Snapshot because the items are read after it, and their failure must still be able to undo it.
 * Both directions catch a failure, report it and then throw it on.
 */
#include "DeviceModel/services/PersistenceService.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/services/IPersistentItem.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "ui/text/Conversions.h"

namespace {

constexpr wchar_t kReadLocation[] = L"CPersistenceService::ReadFromXML";
constexpr wchar_t kWriteLocation[] = L"CPersistenceService::WriteToXML";
// Both names must match elements in kEmptyDocument: SaveData looks them up there to set their
// text, and ElementText looks for the same names when loading.
constexpr wchar_t kOnlineElement[] = L"OnlineData";
constexpr wchar_t kOfflineElement[] = L"OfflineData";

// The version "0" here is always overwritten with the data version.
constexpr wchar_t kEmptyDocument[] = L"<?xml version='1.0'?><DeviceModel version='0'><OnlineData/>"
                                     L"<OfflineData/><AdditionalData/></DeviceModel>";

// Only plain decimal digits name a version: signs, blanks and fractions are
// malformed, not a different version.
std::uint32_t ParseVersion(const std::wstring& text) {
    // A version such as "1.0" or "-1" fails here, while ParseDocument is still running, so
    // ReadFromXML reports it as a failed load and not as a version mismatch.
    const bool digitsOnly =
        std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    if (!digitsOnly)
        throw std::runtime_error("Input format is not valid");
    return CConversions::to_ulong(text.c_str(), 10);
}

bool IsHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// The bytes of a data text; anything but pairs of hexadecimal digits throws.
std::vector<BYTE> DecodeHex(const std::wstring& text) {
    if (!std::all_of(text.begin(), text.end(), IsHexDigit))
        throw std::runtime_error("Input format is not valid");
    ULONG length = 0;
    // The array carries no size of its own; length, filled in by the conversion, marks the end of
    // the copy.
    const auto bytes = CConversions::to_byte_array(text, length, false);
    return std::vector<BYTE>(bytes.get(), bytes.get() + length);
}

std::wstring ElementText(const XmlDocument& document, const wchar_t* element) {
    // The leading "//" finds the element at any depth. A missing element throws, so a document
    // without it is not mistaken for one whose data set has no bytes.
    const XmlNode node = document.SelectSingleNode(std::wstring(L"//") + element);
    if (!node)
        throw CBaseException(ZELMAR_LOCATION(kReadLocation), ErrorCode::kXmlElementNotFound, element);
    return node.Text();
}

} // namespace

// What a document yields before anything is applied. The items list pairs a registered item with
// its text, in the name order of m_additionalData, and holds just those whose element the document
// contains.
struct CPersistenceService::LoadedData {
    XmlDocument document;
    std::uint32_t version = 0;
    std::vector<BYTE> online;
    std::vector<BYTE> offline;
    std::vector<std::pair<IPersistentItem*, std::wstring>> items;
};

// How a failure is announced: textKey is looked up in the language texts for the frame, logText
// goes to the log as it stands, and logFirst puts the log entry before the frame's message.
struct CPersistenceService::FailureReport {
    const wchar_t* textKey;
    const wchar_t* logText;
    bool logFirst;
};

// The bytes a load replaces, so that a load failing half-way puts them back.
class CPersistenceService::Snapshot {
public:
    // Must be built under the data-set lock and before the first byte changes, as in ReadData. The
    // offline data set is asked for both its buffers, because a load writes the one fetched with
    // true and then commits the edit.
    Snapshot(IParameters& parameters, IVirtualMemory& online, IVirtualMemory& offline)
        : m_parameters(parameters), m_online(online), m_offline(offline) {
        Keep(online.GetBuffer(false));
        Keep(offline.GetBuffer(true));
        Keep(offline.GetBuffer(false));
        const IParameterBufferAdministration* administration = offline.GetBufferAdministration();
        m_offlineDirty = administration != nullptr && administration->IsDirty();
    }

    // Never throws: the relations that fail again are logged.
    void Restore() noexcept {
        try {
            // ReadData calls this while holding the lock, ReadFromXML after it was released.
            // Taking it here serves both, since the same thread may enter a critical section
            // twice.
            CAutoLock lock(m_parameters.GetCriticalSection());
            // Assigns into the existing buffer objects, so pointers to them that the data sets
            // hand out stay valid.
            for (auto& [buffer, bytes] : m_saved)
                *buffer = bytes;
            // The flag is cleared only if it was clear before the load; changes that were unsaved
            // then must still count as unsaved.
            if (IParameterBufferAdministration* administration = m_offline.GetBufferAdministration();
                administration != nullptr && !m_offlineDirty)
                administration->ResetDirty();
            // Comes after the bytes are back, so that the relations are worked out from the old
            // values again.
            m_online.EvaluateAll();
            m_offline.EvaluateAll();
        }
        ZELMAR_CATCH_AND_LOG(L"CPersistenceService::Snapshot::Restore", L"")
    }

private:
    // Compares addresses: if the offline data set returns one object for both kinds of buffer, it
    // is copied once. A data set without a buffer adds nothing.
    void Keep(CBinaryBuffer* buffer) {
        const bool kept = std::any_of(m_saved.begin(), m_saved.end(),
                                      [buffer](const auto& saved) { return saved.first == buffer; });
        if (buffer != nullptr && !kept)
            m_saved.emplace_back(buffer, *buffer);
    }

    IParameters& m_parameters;
    IVirtualMemory& m_online;
    IVirtualMemory& m_offline;
    std::vector<std::pair<CBinaryBuffer*, CBinaryBuffer>> m_saved;
    bool m_offlineDirty = false;
};

CPersistenceService::CPersistenceService(ICommonServices* commonServices, IParameters* parameters,
                                         IDTMNotification* notification)
    : m_commonServices(commonServices), m_parameters(parameters), m_notification(notification) {}

CPersistenceService::~CPersistenceService() {
    // Drops the pointers only; the items themselves are not deleted.
    m_additionalData.clear();
}

void CPersistenceService::AddAdditionalData(IPersistentItem* item, std::wstring name) {
    // The first registration of a name wins, as emplace leaves an existing entry alone. The name
    // becomes an XML element and attribute name on saving, so it must be valid as both. A null
    // item is accepted here and skipped when saving and loading.
    m_additionalData.emplace(std::move(name), item);
}

IPersistentItem* CPersistenceService::GetAdditionalData(std::wstring name) {
    const auto found = m_additionalData.find(name);
    return found == m_additionalData.end() ? nullptr : found->second;
}

std::wstring CPersistenceService::WriteToXML() {
    static constexpr FailureReport kSaveFailed{L"PERSISTENCE_SERVICE_ERROR_SAVING_DATA",
                                               L"Error during saving Device Model data.", false};
    CBaseException error;
    try {
        // Starting from a document that already has its elements lets the steps below look them up
        // and fill them without creating the structure.
        const XmlDocument document =
            GetXMLLoader().LoadFromString(kEmptyDocument, true, GetNullNamespaceManager());
        SaveData(document);
        SaveAdditionalData(document);
        return document.Xml();
    }
    ZELMAR_CATCH_AND_STORE(kWriteLocation, error)
    // An empty text would be stored as the device model's state and lose it
    // on the next load, so the caller must learn of the failure.
    Report(kSaveFailed);
    // Thrown from outside the handler, so that the report is out before the caller sees the
    // failure.
    throw error;
}

void CPersistenceService::SaveData(const XmlDocument& document) {
    // One lock over both data sets, so that the saved text shows them at the same moment.
    CAutoLock lock(m_parameters->GetCriticalSection());
    document.DocumentElement().SetAttribute(L"version", CConversions::to_string(m_dataVersion));
    const std::pair<std::uint32_t, const wchar_t*> stores[] = {{kOnlineStore, kOnlineElement},
                                                               {kOfflineStore, kOfflineElement}};
    for (const auto& [store, element] : stores) {
        // A data set without a buffer leaves its element without text, which fits the load:
        // FitToDataSet accepts such a data set only when there are no bytes for it.
        if (const CBinaryBuffer* buffer = m_parameters->GetMemory(store)->GetBuffer(false))
            document.SelectSingleNode(std::wstring(L"//") + element).SetText(buffer->ToHexString());
    }
}

void CPersistenceService::SaveAdditionalData(const XmlDocument& document) {
    try {
        const XmlNode parent = document.SelectSingleNode(L"//AdditionalData");
        for (const auto& [name, item] : m_additionalData) {
            if (item == nullptr)
                continue;
            // The name serves twice: an item registered as "Foo" is saved as an element Foo with
            // an attribute Foo holding its text. DecodeDocument relies on this when it tests for
            // //Foo and then reads //@Foo.
            const XmlNode element = document.CreateElement(name);
            element.SetAttribute(name, item->WriteToXML(0));
            parent.AppendChild(element);
        }
    }
    ZELMAR_CATCH_AND_RETHROW(L"CPersistenceService::SaveAdditionalData")
}

void CPersistenceService::ReadFromXML(const std::wstring& text) {
    static constexpr FailureReport kLoadFailed{L"PERSISTENCE_SERVICE_ERROR_LOADING_DATA",
                                               L"Error during loading Device Model data.", false};
    static constexpr FailureReport kVersionMismatch{
        L"PERSISTENCE_SERVICE_ERROR_DATA_VERSION_MISMATCH",
        L"Error during loading Device Model data: data version mismatch or invalid data!", true};
    CBaseException error;
    // Stands for any failure except a differing version, which switches the pointer just before it
    // throws.
    const FailureReport* report = &kLoadFailed;
    try {
        LoadedData loaded = ParseDocument(text);
        // Compared before the data texts are decoded, so that a document of version 2, read where
        // m_dataVersion is 1, is reported as a mismatch even if its data could not be decoded.
        if (loaded.version != m_dataVersion) {
            report = &kVersionMismatch;
            throw CBaseException(ZELMAR_LOCATION(kReadLocation), ErrorCode::kUnexpectedFileContent,
                                 L"Data version " + CConversions::to_string(loaded.version));
        }
        DecodeDocument(loaded);
        // A failure inside ReadData is undone there. Once it has returned, this snapshot is what
        // can bring the old bytes back.
        const std::unique_ptr<Snapshot> before = ReadData(loaded);
        try {
            ReadAdditionalData(loaded);
        } catch (...) {
            before->Restore();
            throw;
        }
        // Comes last, so that a load failing in an earlier step never gets as far as clearing the
        // flag.
        ResetDirty();
        return;
    }
    ZELMAR_CATCH_AND_STORE(kReadLocation, error)
    Report(*report);
    throw error;
}

CPersistenceService::LoadedData CPersistenceService::ParseDocument(const std::wstring& text) const {
    LoadedData loaded;
    loaded.document = GetXMLLoader().LoadFromString(text, true, GetNullNamespaceManager());
    loaded.version = ParseVersion(
        CXMLUtilities::GetAttributeValue(loaded.document.Node(), L"/DeviceModel", L"version", false));
    return loaded;
}

void CPersistenceService::DecodeDocument(LoadedData& loaded) const {
    loaded.online = DecodeHex(ElementText(loaded.document, kOnlineElement));
    loaded.offline = DecodeHex(ElementText(loaded.document, kOfflineElement));
    for (const auto& [name, item] : m_additionalData) {
        // An item whose element is absent is left out and keeps its state, so a document saved
        // before that item was registered still loads.
        if (item == nullptr || !loaded.document.SelectSingleNode(L"//" + name))
            continue;
        loaded.items.emplace_back(item,
                                  CXMLUtilities::GetNodeValue(loaded.document.Node(), L"//@" + name, false));
    }
}

std::vector<BYTE> CPersistenceService::FitToDataSet(const std::vector<BYTE>& bytes,
                                                    const CBinaryBuffer* target,
                                                    std::optional<std::size_t>& needed,
                                                    const wchar_t* element,
                                                    std::vector<std::wstring>& padded) {
    if (target == nullptr) {
        // No bytes for a data set without values is the normal case; any byte would have nowhere
        // to go.
        if (!bytes.empty())
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kUnexpectedFileContent,
                                 std::wstring(element) + L" holds bytes for a data set without values");
        return bytes;
    }
    // What the parameters need is the length before the first load: a load
    // of longer bytes makes the buffer longer than that.
    if (!needed)
        needed = target->GetLength();
    // If 10 bytes are needed, a text of 12 is returned whole and the buffer grows to 12. The
    // needed size stays 10, so a later text of 10 bytes is not taken for a short one.
    const std::size_t size = *needed;
    // A longer text is what a later version with more parameters writes: its
    // bytes are kept as stored, so that a save gives them back unchanged.
    if (bytes.size() >= size)
        return bytes;
    // The values behind a short text would be unreadable, and a later write
    // would grow the buffer over stale bytes: fill them with zeros.
    padded.push_back(std::wstring(element) + L": " +
                     CConversions::to_string(static_cast<std::uint64_t>(bytes.size())) + L" of " +
                     CConversions::to_string(static_cast<std::uint64_t>(size)) + L" bytes");
    // With 10 bytes needed and 6 stored, the result is the 6 bytes followed by 4 zeros, and the
    // note added above reads "6 of 10 bytes" after the element's name.
    std::vector<BYTE> filled = bytes;
    filled.resize(size, 0);
    return filled;
}

std::unique_ptr<CPersistenceService::Snapshot> CPersistenceService::ReadData(const LoadedData& loaded) {
    CAutoLock lock(m_parameters->GetCriticalSection());
    IVirtualMemory* online = m_parameters->GetMemory(kOnlineStore);
    IVirtualMemory* offline = m_parameters->GetMemory(kOfflineStore);
    CBinaryBuffer* onlineTarget = online->GetBuffer(false);
    CBinaryBuffer* offlineTarget = offline->GetBuffer(true);
    std::vector<std::wstring> padded;
    // Both texts are fitted before the snapshot and the first write, so one that is refused throws
    // while both data sets are still untouched.
    const std::vector<BYTE> onlineBytes =
        FitToDataSet(loaded.online, onlineTarget, m_onlineNeeded, kOnlineElement, padded);
    const std::vector<BYTE> offlineBytes =
        FitToDataSet(loaded.offline, offlineTarget, m_offlineNeeded, kOfflineElement, padded);

    // Has to stand between the checks and the first SetData: any later, and it would keep new
    // bytes as the old ones.
    auto before = std::make_unique<Snapshot>(*m_parameters, *online, *offline);
    try {
        if (onlineTarget != nullptr)
            onlineTarget->SetData(onlineBytes.data(), static_cast<std::uint32_t>(onlineBytes.size()));
        online->EvaluateAll();
        if (offlineTarget != nullptr)
            offlineTarget->SetData(offlineBytes.data(), static_cast<std::uint32_t>(offlineBytes.size()));
        offline->EvaluateAll();
        // The edit is committed only once both data sets have been evaluated without an exception.
        if (IParameterBufferAdministration* administration = offline->GetBufferAdministration())
            administration->CommitEdit();
    } catch (...) {
        before->Restore();
        throw;
    }
    // Logged after the bytes are in place, so a load rolled back above leaves no warning about
    // padding.
    for (const std::wstring& detail : padded)
        Log(LogLevel::Warning, L"Device Model data shorter than its data set; the rest is filled with zeros.",
            detail);
    return before;
}

void CPersistenceService::ReadAdditionalData(const LoadedData& loaded) {
    try {
        // The data sets already hold the new bytes here. The first item that throws ends the loop,
        // and ReadFromXML then restores the data sets.
        for (const auto& [item, text] : loaded.items)
            item->ReadFromXML(text);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CPersistenceService::ReadAdditionalData")
}

bool CPersistenceService::IsDirty() {
    const IParameterBufferAdministration* administration =
        m_parameters->GetMemory(kOfflineStore)->GetBufferAdministration();
    return administration != nullptr && administration->IsDirty();
}

// WriteToXML does not call this: after a save the flag stays set until the caller clears it.
void CPersistenceService::ResetDirty() {
    if (IParameterBufferAdministration* administration =
            m_parameters->GetMemory(kOfflineStore)->GetBufferAdministration())
        administration->ResetDirty();
}

void CPersistenceService::Report(const FailureReport& report) {
    if (report.logFirst)
        Log(LogLevel::Error, report.logText, L"");
    if (m_notification != nullptr)
        m_notification->SignalError(GetLanguageText(report.textKey));
    if (!report.logFirst)
        Log(LogLevel::Error, report.logText, L"");
}

void CPersistenceService::Log(LogLevel level, const std::wstring& title, const std::wstring& detail) {
    // Without common services or a logger the message is dropped, so logging does not depend on
    // either being there.
    IDeviceModelLogger* logger = m_commonServices == nullptr ? nullptr : m_commonServices->GetLogger();
    if (logger != nullptr)
        logger->Log(level, title, detail);
}
