#pragma once
// CPersistenceService: saves the device model's state (the bytes of the
// offline data set, store 1, and the online data set, store 2, plus the
// registered additional data) as the DeviceModel document inside the DTM's
// data set, and reads it back. A load is all or nothing: the document, its
// version and both data texts are decoded and checked against the data sets
// before any byte changes, and a failure while applying puts the old bytes
// back. A stored data text shorter than its data set is padded with zeros
// (with a warning); a longer one (a later version's data set with more
// parameters) is taken as stored and saved back unchanged. Values are taken as stored,
// also ones a typed write would refuse: the online data set mirrors what the
// device answered, and a saved data set must always load again. Failures are reported to the
// frame and the log and then thrown to the caller, so that neither a failed
// save nor a failed load passes as success.
// Thread: the thread that loads or saves the DTM's data set; no thread of
// its own. Data-set bytes (and the sizes the parameters need) move only
// under the parameters' data-set lock;
// parsing, the checks and the additional data run outside it. IsDirty and
// ResetDirty take no lock.
// Owner: the device model. The common services, the parameters, the
// notification and the additional-data items are borrowed.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceModel/services/IPersistenceService.h"
#include "framework/foundation/IPersistence.h"
#include "framework/foundation/LogLevel.h"
#include "platform/system/Types.h"

class CBinaryBuffer;
class ICommonServices;
class IDTMNotification;
class IParameters;
class IVirtualMemory;
class XmlDocument;

class CPersistenceService : public IPersistenceService, public IPersistence {
public:
    static constexpr std::uint32_t kOfflineStore = 1;
    static constexpr std::uint32_t kOnlineStore = 2;

    CPersistenceService(ICommonServices* commonServices, IParameters* parameters,
                        IDTMNotification* notification);
    ~CPersistenceService() override;
    CPersistenceService(const CPersistenceService&) = delete;
    CPersistenceService& operator=(const CPersistenceService&) = delete;

    // IPersistenceService
    IPersistence* GetPersistence() override { return this; }
    void AddAdditionalData(IPersistentItem* item, std::wstring name) override;
    IPersistentItem* GetAdditionalData(std::wstring name) override;

    // IPersistence. A failed read changes nothing; a failed write returns no
    // text. Both report the failure and throw CBaseException.
    void ReadFromXML(const std::wstring& text) override;
    std::wstring WriteToXML() override;
    // The offline data set's modified flag; the online data set and the
    // additional data never make the document modified.
    bool IsDirty() override;
    void ResetDirty() override;

private:
    struct LoadedData;
    struct FailureReport;
    class Snapshot;

    void SaveData(const XmlDocument& document);
    void SaveAdditionalData(const XmlDocument& document);
    // Parses the document and reads its version; changes nothing.
    LoadedData ParseDocument(const std::wstring& text) const;
    // Decodes the data texts and the additional data; changes nothing.
    void DecodeDocument(LoadedData& loaded) const;
    // Replaces the bytes of both data sets; returns what they held before.
    std::unique_ptr<Snapshot> ReadData(const LoadedData& loaded);
    void ReadAdditionalData(const LoadedData& loaded);
    // The decoded bytes for the target buffer: a longer text than the
    // parameters need as it is, a shorter one padded with zeros and its
    // element noted in padded; bytes for a data set without a buffer throw.
    // `needed` is set from the buffer on the first load.
    static std::vector<BYTE> FitToDataSet(const std::vector<BYTE>& bytes, const CBinaryBuffer* target,
                                          std::optional<std::size_t>& needed, const wchar_t* element,
                                          std::vector<std::wstring>& padded);
    void Report(const FailureReport& report);
    void Log(LogLevel level, const std::wstring& title, const std::wstring& detail);

    std::map<std::wstring, IPersistentItem*> m_additionalData; // items not owned
    ICommonServices* m_commonServices;                         // not owned; may be null
    IParameters* m_parameters;                                 // not owned
    IDTMNotification* m_notification;                          // not owned; may be null
    const std::uint32_t m_dataVersion = 1;
    // The bytes the parameters of each data set need; under the data-set lock.
    std::optional<std::size_t> m_onlineNeeded;
    std::optional<std::size_t> m_offlineNeeded;
};
