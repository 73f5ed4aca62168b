#include "framework/foundation/LanguageSupport.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/system/RegularFile.h"
#include "platform/xml/XmlInputLimits.h"

#include <algorithm>
#include <optional>

namespace {
bool IsDecimal(const std::wstring& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// The code of the first language listed for the LCID. The attributes are
// compared here rather than spliced into a query, so no file content or
// caller text can change what is selected.
std::optional<std::wstring> FindLanguageCode(const XmlDocument& document, const std::wstring& lcid) {
    for (const XmlNode& language : document.SelectNodes(L"//languages/language")) {
        if (language.GetAttribute(L"lcid") != lcid)
            continue;
        if (auto code = language.GetAttribute(L"code"))
            return code;
    }
    return std::nullopt;
}
} // namespace

void CLanguageSupportImpl::SetLanguageFromFile(const std::wstring& path, const std::wstring& lcid,
                                               bool keepExisting) {
    CriticalSectionGuard guard(m_lock);
    if (path == m_currentFile && lcid == m_currentLanguage)
        return;
    try {
        Take(FileLanguage(path, lcid), lcid, keepExisting);
        m_currentFile = path;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CLanguageSupportImpl::SetLanguageFromFile")
}

void CLanguageSupportImpl::SetLanguageFromString(const std::wstring& xml, const std::wstring& lcid,
                                                 bool keepExisting) {
    CriticalSectionGuard guard(m_lock);
    try {
        CXMLLoaderImpl loader;
        const XmlDocument document = loader.LoadFromString(xml, false, GetNullNamespaceManager());
        Take(ReadLanguage(document, lcid,
                          ZELMAR_LOCATION(LocationText::kCLanguageSupportImpl_SetLanguageFromString)),
             lcid, keepExisting);
        m_currentFile.clear();
    }
    ZELMAR_CATCH_AND_RETHROW(L"CLanguageSupportImpl::SetLanguageFromString")
}

std::shared_ptr<const CLanguageSupportImpl::Texts>
CLanguageSupportImpl::FileLanguage(const std::wstring& path, const std::wstring& lcid) {
    // An unreadable file is not kept; the loader below reports it.
    RegularFileContent file = ReadRegularFile(path, XmlInputLimits::kMaxBytes);
    if (!file.read || path != m_keptFile || file.bytes != m_keptBytes) {
        m_keptFile.clear();
        m_keptLanguages.clear();
        m_keptBytes = std::move(file.bytes);
    } else if (const auto kept = m_keptLanguages.find(lcid); kept != m_keptLanguages.end()) {
        return kept->second;
    }
    CXMLLoaderImpl loader;
    const XmlDocument document = loader.LoadFromFile(path, true, GetNullNamespaceManager());
    std::shared_ptr<const Texts> texts =
        ReadLanguage(document, lcid, ZELMAR_LOCATION(LocationText::kCLanguageSupportImpl_SetLanguage));
    if (file.read) {
        m_keptFile = path;
        m_keptLanguages[lcid] = texts;
    }
    return texts;
}

std::shared_ptr<const CLanguageSupportImpl::Texts>
CLanguageSupportImpl::ReadLanguage(const XmlDocument& document, const std::wstring& lcid,
                                   const std::wstring& location) {
    // The LCID comes from the frame; only a decimal number names a language.
    const auto code = IsDecimal(lcid) ? FindLanguageCode(document, lcid) : std::nullopt;
    if (!code)
        throw CBaseException(location, ErrorCode::kLanguageNotSupported, lcid);
    auto texts = std::make_shared<Texts>();
    for (const XmlNode& locale : document.SelectNodes(L"//locale")) {
        if (locale.GetAttribute(L"code") != *code)
            continue;
        // Later entries of a key win; a locale outside a keyed entry is ignored.
        const XmlNode entry = locale.Parent();
        if (!entry || entry.Type() != XmlNodeType::Element)
            continue;
        if (const auto key = entry.GetAttribute(L"key"))
            (*texts)[*key] = locale.Text();
    }
    return texts;
}

void CLanguageSupportImpl::Take(std::shared_ptr<const Texts> texts, const std::wstring& lcid,
                                bool keepExisting) {
    if (keepExisting && !m_texts->empty()) {
        auto merged = std::make_shared<Texts>(*texts);
        merged->insert(m_texts->begin(), m_texts->end());
        texts = std::move(merged);
    }
    m_texts = std::move(texts);
    m_currentLanguage = lcid;
    ++m_generation;
}

bool CLanguageSupportImpl::HasText(const std::wstring& key) const {
    CriticalSectionGuard guard(m_lock);
    return m_texts->contains(key);
}

std::wstring CLanguageSupportImpl::GetText(const std::wstring& key) const {
    CriticalSectionGuard guard(m_lock);
    const auto it = m_texts->find(key);
    return it == m_texts->end() ? m_missingPrefix + key : it->second;
}

std::optional<std::wstring> CLanguageSupportImpl::FindText(const std::wstring& key) const {
    CriticalSectionGuard guard(m_lock);
    const auto it = m_texts->find(key);
    return it == m_texts->end() ? std::nullopt : std::optional<std::wstring>(it->second);
}

std::wstring CLanguageSupportImpl::GetErrorTextKey(WORD code) const {
    return L"ERROR_TEXT_" + std::to_wstring(code);
}

std::wstring CLanguageSupportImpl::GetLanguage() const {
    CriticalSectionGuard guard(m_lock);
    return m_currentLanguage;
}

void CLanguageSupportImpl::SetMissingPrefix(const std::wstring& prefix) {
    CriticalSectionGuard guard(m_lock);
    m_missingPrefix = prefix;
    ++m_generation;
}

void CLanguageSupportImpl::SetText(const std::wstring& key, const std::wstring& text) {
    CriticalSectionGuard guard(m_lock);
    // Kept tables are shared: the change goes into a copy.
    auto changed = std::make_shared<Texts>(*m_texts);
    (*changed)[key] = text;
    m_texts = std::move(changed);
    ++m_generation;
}

void CLanguageSupportImpl::Clear() {
    CriticalSectionGuard guard(m_lock);
    m_texts = std::make_shared<const Texts>();
    m_currentFile.clear();
    m_currentLanguage.clear();
    ++m_generation;
}

std::uint64_t CLanguageSupportImpl::GetGeneration() const {
    CriticalSectionGuard guard(m_lock);
    return m_generation;
}

CLanguageSupportImpl& GetLanguageSupport() {
    static CLanguageSupportImpl languageSupport;
    return languageSupport;
}

std::wstring GetLanguageText(const std::wstring& key) {
    return GetLanguageSupport().GetText(key);
}
