/*
 * Keeps the frame's user document in parsed form and answers questions with XPath queries on it,
 * under the lock. Before a document is loaded the answers differ: the level falls back to 0, while
 * the two rights throw.
 */
#include "framework/dtmdata/UserInfo.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "ui/text/FdtEnumerations.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"

namespace {
constexpr const wchar_t* kUserInformationNamespace = L"x-schema:FDTUserInformationSchema.xml";
} // namespace

void CUserInfo::LoadFromXML(const std::wstring& xml) {
    try {
        XmlDocument document = GetXMLLoader().LoadFromString(xml, true, GetFdtNamespaceManager());
        GetXMLLoader().CheckNamespace(document, kUserInformationNamespace);
        // Parsing and the namespace check work on a local document before the lock is taken, so
        // readers don't wait for them and a throw leaves m_document as it was.
        std::lock_guard lock(m_lock);
        m_document = std::move(document);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CUserInfo::LoadFromXML")
}

std::int32_t CUserInfo::GetUserLevel() const {
    std::int32_t level = 0;
    std::lock_guard lock(m_lock);
    if (m_document)
        StringToUserLevel(CXMLUtilities::GetNodeValue(m_document->Node(), L"//@userLevel", false), level);
    return level;
}

bool CUserInfo::IsAdministrator() const {
    return IsFlagSet(L"//@administrator", L"CUserInfo::IsAdministrator");
}

bool CUserInfo::IsOEMService() const {
    return IsFlagSet(L"//@oemService", L"CUserInfo::IsOEMService");
}

// The operation names the public caller, so the exception's location shows which right was asked
// for.
bool CUserInfo::IsFlagSet(const wchar_t* query, const wchar_t* operation) const {
    std::lock_guard lock(m_lock);
    if (!m_document)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kClassNotInitialized, std::wstring());
    return CXMLUtilities::GetNodeValue(m_document->Node(), query, false) == L"1";
}
