#include "framework/foundation/LanguageSupport.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/system/RegularFile.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlElementReader.h"
#include "platform/xml/XmlInputLimits.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace {
bool IsDecimal(const std::wstring& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Picks the texts of one language out of a language file as it is read: the
// code of the first "language" below "languages" that lists the LCID with a
// code, and for each "locale" element of that code whose parent has a key,
// the key and the element's whole text (of two of a key, the one that starts
// later wins). Names and attributes are compared, never spliced into a query,
// so no file content or caller text can change what is selected. Each text
// goes into the table, converted, as its element ends: only a locale that
// ends before the code is known waits, with its code, for the file's end.
class LanguageFileReader final : public XmlElementReader::Handler {
public:
    explicit LanguageFileReader(const std::wstring& lcid)
        : m_lcid(IsDecimal(lcid) ? std::optional<std::string>(WideToUtf8(lcid)) : std::nullopt) {}

    void StartElement(const XmlElementReader::Element& element) override {
        const Open* parent = m_open.empty() ? nullptr : &m_open.back();
        if (parent && parent->isLanguages && m_lcid && !m_code && element.HasName("language") &&
            element.Attribute("lcid") == *m_lcid) {
            if (const auto code = element.Attribute("code"))
                m_code = std::string(*code);
        }
        bool collects = false;
        if (parent && parent->key && element.HasName("locale")) {
            const auto code = element.Attribute("code");
            if (code && (!m_code || *code == *m_code)) {
                // An open locale of the same key and code started earlier:
                // this one wins.
                for (Locale& open : m_collecting)
                    open.overridden = open.overridden || (open.key == *parent->key && open.code == *code);
                m_collecting.push_back({*parent->key, std::string(*code), {}, false});
                collects = true;
            }
        }
        const auto key = element.Attribute("key");
        m_open.push_back(
            {element.HasName("languages"), key ? std::optional<std::string>(*key) : std::nullopt, collects});
    }

    void EndElement() override {
        if (m_open.back().collects) {
            End(std::move(m_collecting.back()));
            m_collecting.pop_back();
        }
        m_open.pop_back();
    }

    // The text of a locale is all the text inside it.
    void Text(std::string_view utf8) override {
        for (Locale& locale : m_collecting)
            locale.text += utf8;
    }

    // Throws 520 when the file lists no such language.
    std::shared_ptr<const LanguageTable> Texts(const std::wstring& lcid, const std::wstring& location) {
        if (!m_code)
            throw CBaseException(location, ErrorCode::kLanguageNotSupported, lcid);
        // Every locale that waited started before any in the table that it
        // shares a key with (else it would have overridden that one), so
        // it only fills keys still missing, the later of two first.
        for (const Locale& waiting : m_waiting) {
            if (waiting.code == *m_code)
                m_texts->Add(waiting.key, Trimmed(waiting.text), LanguageTable::Strength::kWeak);
        }
        m_waiting.clear();
        m_texts->Seal();
        return std::move(m_texts);
    }

private:
    struct Locale {
        std::string key;
        std::string code;
        std::string text;
        // A locale of the same key and code started inside this one.
        bool overridden;
    };
    struct Open {
        bool isLanguages;
        std::optional<std::string> key;
        bool collects;
    };

    void End(Locale locale) {
        if (locale.overridden)
            return;
        if (!m_code)
            m_waiting.push_back(std::move(locale));
        else if (locale.code == *m_code)
            m_texts->Add(locale.key, Trimmed(locale.text));
    }

    // Only a decimal number names a language.
    const std::optional<std::string> m_lcid;
    std::optional<std::string> m_code;
    std::shared_ptr<LanguageTable> m_texts = std::make_shared<LanguageTable>();
    // Locales that ended before the code was known, in the order they ended.
    std::vector<Locale> m_waiting;
    std::vector<Open> m_open;
    // The locales open at this point, outermost first.
    std::vector<Locale> m_collecting;
};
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
        LanguageFileReader reader(lcid);
        loader.LoadFromString(xml, false, reader);
        Take(reader.Texts(lcid, ZELMAR_LOCATION(LocationText::kCLanguageSupportImpl_SetLanguageFromString)),
             lcid, keepExisting);
        m_currentFile.clear();
    }
    ZELMAR_CATCH_AND_RETHROW(L"CLanguageSupportImpl::SetLanguageFromString")
}

std::shared_ptr<const CLanguageSupportImpl::Texts>
CLanguageSupportImpl::FileLanguage(const std::wstring& path, const std::wstring& lcid) {
    // An unreadable file is not kept; the loader reports it.
    RegularFileContent file = ReadRegularFile(path, XmlInputLimits::kMaxBytes);
    if (file.read && path == m_keptFile && file.bytes == m_keptBytes) {
        if (const auto kept = m_keptLanguages.find(lcid); kept != m_keptLanguages.end())
            return kept->second;
    } else {
        m_keptFile.clear();
        m_keptBytes.clear();
        m_keptLanguages.clear();
    }
    CXMLLoaderImpl loader;
    LanguageFileReader reader(lcid);
    loader.LoadFromFile(path, file, true, reader);
    std::shared_ptr<const Texts> texts =
        reader.Texts(lcid, ZELMAR_LOCATION(LocationText::kCLanguageSupportImpl_SetLanguage));
    if (file.read) {
        m_keptFile = path;
        m_keptBytes = std::move(file.bytes);
        m_keptLanguages[lcid] = texts;
    }
    return texts;
}

void CLanguageSupportImpl::Take(std::shared_ptr<const Texts> texts, const std::wstring& lcid,
                                bool keepExisting) {
    if (keepExisting && !m_texts->Empty()) {
        auto merged = std::make_shared<Texts>();
        merged->AddAll(*texts, Texts::Strength::kStrong);
        merged->AddAll(*m_texts, Texts::Strength::kWeak);
        merged->Seal();
        texts = std::move(merged);
    }
    m_texts = std::move(texts);
    m_currentLanguage = lcid;
    Changed();
}

bool CLanguageSupportImpl::HasText(const std::wstring& key) const {
    CriticalSectionGuard guard(m_lock);
    return m_texts->Contains(Texts::KeyOf(key));
}

void CLanguageSupportImpl::Changed() {
    ++m_generation;
    m_given.clear();
}

std::wstring CLanguageSupportImpl::GetText(const std::wstring& key) const {
    // Keys asked for by anyone (a frame, a document) stay few: past the bound it starts over.
    constexpr std::size_t kMostGiven = 4096;
    CriticalSectionGuard guard(m_lock);
    if (const auto given = m_given.find(key); given != m_given.end())
        return given->second;
    std::optional<std::wstring> found = m_texts->Find(Texts::KeyOf(key));
    std::wstring text = found ? std::move(*found) : m_missingPrefix + key;
    if (m_given.size() >= kMostGiven)
        m_given.clear();
    m_given.emplace(key, text);
    return text;
}

std::optional<std::wstring> CLanguageSupportImpl::FindText(const std::wstring& key) const {
    CriticalSectionGuard guard(m_lock);
    return m_texts->Find(Texts::KeyOf(key));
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
    Changed();
}

void CLanguageSupportImpl::SetText(const std::wstring& key, const std::wstring& text) {
    CriticalSectionGuard guard(m_lock);
    // Kept tables are shared: the change goes into a copy.
    auto changed = std::make_shared<Texts>();
    changed->AddAll(*m_texts, Texts::Strength::kStrong);
    changed->Add(Texts::KeyOf(key), std::wstring_view(text));
    changed->Seal();
    m_texts = std::move(changed);
    Changed();
}

void CLanguageSupportImpl::Clear() {
    CriticalSectionGuard guard(m_lock);
    m_texts = std::make_shared<const Texts>();
    m_currentFile.clear();
    m_currentLanguage.clear();
    Changed();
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
