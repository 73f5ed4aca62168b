/*
 * Answers text lookups from one map that is shared by the whole process. GetLanguageText goes
 * through GetLanguageSupport to GetText, which takes the lock.
 */
#include "framework/LanguageSupport.h"

bool CLanguageSupportImpl::HasText(const std::wstring& key) const {
    std::lock_guard guard(m_lock);
    return m_texts.contains(key);
}

std::wstring CLanguageSupportImpl::GetText(const std::wstring& key) const {
    std::lock_guard guard(m_lock);
    const auto it = m_texts.find(key);
    return it == m_texts.end() ? m_missingPrefix + key : it->second;
}

// Builds only the key, 526 giving "ERROR_TEXT_526"; the caller still has to look it up. It reads
// no member and so needs no lock.
std::wstring CLanguageSupportImpl::GetErrorTextKey(WORD code) const {
    return L"ERROR_TEXT_" + std::to_wstring(code);
}

std::wstring CLanguageSupportImpl::GetLanguage() const {
    std::lock_guard guard(m_lock);
    return m_currentLanguage;
}

void CLanguageSupportImpl::SetMissingPrefix(const std::wstring& prefix) {
    std::lock_guard guard(m_lock);
    m_missingPrefix = prefix;
}

void CLanguageSupportImpl::SetText(const std::wstring& key, const std::wstring& text) {
    std::lock_guard guard(m_lock);
    m_texts[key] = text;
}

// The missing prefix survives, so lookups after a Clear still mark their keys.
void CLanguageSupportImpl::Clear() {
    std::lock_guard guard(m_lock);
    m_texts.clear();
    m_currentFile.clear();
    m_currentLanguage.clear();
}

CLanguageSupportImpl& GetLanguageSupport() {
    // Created on the first call; the language guarantees a single construction even when threads
    // race.
    static CLanguageSupportImpl languageSupport;
    return languageSupport;
}

std::wstring GetLanguageText(const std::wstring& key) {
    return GetLanguageSupport().GetText(key);
}
