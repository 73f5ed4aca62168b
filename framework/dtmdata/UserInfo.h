#pragma once
// CUserInfo: who works with the DTM, as the frame application tells it with
// IDtm Config in an FDT user-information document: the user level and the
// administrator and OEM-service rights. A new document replaces the current
// one only when it parsed, passed validation and declares the user-information
// namespace; otherwise the previous answers stay.
// Thread: loaded on the frame's thread (IDtm Config); read there and by the
// documentation service on the DTM core's worker, so the document is
// guarded. Owner: the DTM's framework object, which owns it as a member.
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class CUserInfo {
public:
    CUserInfo() = default;
    virtual ~CUserInfo() = default;
    CUserInfo(const CUserInfo&) = delete;
    CUserInfo& operator=(const CUserInfo&) = delete;

    // Throws the loader's failure (526) with this location added; the current
    // document stays then.
    void LoadFromXML(const std::wstring& xml);
    // 0 observer, 1 operator, 2 maintenance, 3 planningEngineer (exact words);
    // 0 for any other word and before any document.
    std::int32_t GetUserLevel() const;
    // True only for "1"; 528 before any document.
    bool IsAdministrator() const;
    bool IsOEMService() const;

private:
    bool IsFlagSet(const wchar_t* query, const wchar_t* operation) const;

    mutable std::mutex m_lock;
    std::optional<XmlDocument> m_document; // guarded by m_lock
};
