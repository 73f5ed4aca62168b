#include "platform/xml/XmlInputLimits.h"

#include "platform/system/CaseFolding.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

namespace {
// How the first bytes say the text is encoded, as XML tells it.
struct Encoding {
    std::size_t width = 1;
    bool littleEndian = false;
};

Encoding DetectEncoding(std::string_view bytes) {
    const auto starts = [&](std::string_view prefix) { return bytes.starts_with(prefix); };
    using namespace std::string_view_literals;
    if (starts("\x00\x00\xFE\xFF"sv) || starts("\x00\x00\x00<"sv))
        return {4, false};
    if (starts("\xFF\xFE\x00\x00"sv) || starts("<\x00\x00\x00"sv))
        return {4, true};
    if (starts("\xFE\xFF"sv) || starts("\x00<"sv))
        return {2, false};
    if (starts("\xFF\xFE"sv) || starts("<\x00"sv))
        return {2, true};
    return {};
}

// The raw text as code units of kWidth bytes. The width is a template
// argument so that the scan of the usual one-byte text reads bytes directly.
template <std::size_t kWidth> class Units {
public:
    Units(std::string_view bytes, bool littleEndian) : m_bytes(bytes), m_littleEndian(littleEndian) {}

    static constexpr std::size_t Width() { return kWidth; }
    std::size_t Size() const { return m_bytes.size() / kWidth; }
    std::size_t Bytes() const { return m_bytes.size(); }
    char32_t operator[](std::size_t index) const {
        if constexpr (kWidth == 1) {
            return static_cast<unsigned char>(m_bytes[index]);
        } else {
            char32_t unit = 0;
            for (std::size_t k = 0; k < kWidth; ++k) {
                const std::size_t byte = m_littleEndian ? kWidth - 1 - k : k;
                unit = (unit << 8) | static_cast<unsigned char>(m_bytes[index * kWidth + byte]);
            }
            return unit;
        }
    }
    bool StartsAt(std::size_t index, std::string_view ascii) const {
        if (index + ascii.size() > Size())
            return false;
        if constexpr (kWidth == 1)
            return m_bytes.compare(index, ascii.size(), ascii) == 0;
        for (std::size_t k = 0; k < ascii.size(); ++k) {
            if ((*this)[index + k] != static_cast<unsigned char>(ascii[k]))
                return false;
        }
        return true;
    }
    // The index of the next unit from the index on; the end if none.
    std::size_t Next(std::size_t index, char unit) const {
        if constexpr (kWidth == 1)
            return std::min(m_bytes.find(unit, index), m_bytes.size());
        while (index < Size() && (*this)[index] != static_cast<unsigned char>(unit)) {
            ++index;
        }
        return index;
    }
    // The index of the next "<" from the index on; the end if none.
    std::size_t NextMarkup(std::size_t index) const { return Next(index, '<'); }
    // The index just after the next occurrence of the text; the end if none.
    std::size_t After(std::size_t index, std::string_view ascii) const {
        if constexpr (kWidth == 1) {
            const std::size_t found = m_bytes.find(ascii, std::min(index, m_bytes.size()));
            return found == std::string_view::npos ? m_bytes.size() : found + ascii.size();
        }
        for (; index < Size(); ++index) {
            if (StartsAt(index, ascii))
                return index + ascii.size();
        }
        return Size();
    }

private:
    std::string_view m_bytes;
    bool m_littleEndian;
};

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n';
}

// The units that end a name inside a tag, as a table: the scan of a name is
// the hot loop of the whole scan.
constexpr auto kEndsName = [] {
    std::array<bool, 128> ends{};
    for (const char c : {'>', '"', '\'', '=', '/', ' ', '\t', '\r', '\n'})
        ends[static_cast<unsigned char>(c)] = true;
    return ends;
}();

bool EndsName(char32_t c) {
    return c < kEndsName.size() && kEndsName[c];
}

// The encoding the XML declaration names; empty when none.
template <class Text> std::wstring DeclaredEncoding(const Text& units) {
    std::size_t i = units.Size() > 0 && units[0] == 0xFEFF ? 1 : 0;
    if (units.Width() == 1 && units.StartsAt(0, "\xEF\xBB\xBF"))
        i = 3;
    if (!units.StartsAt(i, "<?xml") || i + 5 >= units.Size() || !IsSpace(units[i + 5]))
        return {};
    const std::size_t end = units.After(i, "?>");
    for (i += 5; i + 8 < end && !units.StartsAt(i, "encoding"); ++i) {
    }
    for (i += 8; i < end && (IsSpace(units[i]) || units[i] == U'='); ++i) {
    }
    if (i >= end || (units[i] != U'"' && units[i] != U'\''))
        return {};
    const char32_t quote = units[i];
    std::wstring name;
    for (++i; i < end && units[i] != quote && units[i] < 0x80; ++i) {
        name += static_cast<wchar_t>(units[i]);
    }
    return name;
}

// Whether the declared encoding keeps the code units the scan reads: else
// the parser would see markup that the scan does not (UTF-7, EBCDIC, ...).
template <class Text> bool EncodingFits(const Text& units, std::wstring_view declared) {
    if (declared.empty())
        return true;
    static constexpr std::wstring_view kWide[] = {L"utf-16", L"utf16", L"utf-16le", L"utf-16be", L"ucs-2"};
    static constexpr std::wstring_view kWider[] = {L"ucs-4", L"ucs4", L"utf-32", L"utf-32le", L"utf-32be"};
    static constexpr std::wstring_view kNarrow[] = {
        L"utf-8", L"utf8",   L"us-ascii", L"ascii",  L"latin1", L"gb2312",    L"gbk", L"gb18030",
        L"big5",  L"euc-jp", L"euc-kr",   L"koi8-r", L"koi8-u", L"shift_jis", L"sjis"};
    static constexpr std::wstring_view kNarrowFamilies[] = {L"iso-8859-", L"windows-125", L"cp125"};
    const auto listed = [&](const auto& names) {
        return std::any_of(std::begin(names), std::end(names),
                           [&](std::wstring_view name) { return EqualsIgnoringAsciiCase(declared, name); });
    };
    const auto inFamily = [&] {
        return std::any_of(std::begin(kNarrowFamilies), std::end(kNarrowFamilies),
                           [&](std::wstring_view family) {
                               return EqualsIgnoringAsciiCase(declared.substr(0, family.size()), family);
                           });
    };
    switch (units.Width()) {
    case 2:
        return listed(kWide);
    case 4:
        return listed(kWider);
    default:
        return listed(kNarrow) || inFamily();
    }
}

// Line and position of the unit at the index, counted as the parser counts.
template <class Text> void LocateIn(const Text& units, std::size_t index, XmlParseError& error) {
    LONG line = 1;
    std::size_t lineStart = 0;
    for (std::size_t k = 0; k < index; ++k) {
        if (units[k] == U'\n') {
            ++line;
            lineStart = k + 1;
        }
    }
    error.line = line;
    error.linePos = static_cast<LONG>(index - lineStart + 1);
}

// A text handed over decoded holds a code that is no Unicode character (half
// of a UTF-16 pair, beyond U+10FFFF): the conversion to the parser's bytes
// would put U+FFFD in its place unseen.
std::optional<XmlParseError> RefuseNonCharacters(std::wstring_view text) {
    const auto found = std::find_if(text.begin(), text.end(), [](wchar_t c) {
        const auto code = static_cast<char32_t>(c);
        return code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
    });
    if (found == text.end())
        return std::nullopt;
    XmlParseError error;
    error.errorCode = kXmlSyntaxError;
    error.reason = L"The document holds a code that is no Unicode character.";
    LocateIn(text, static_cast<std::size_t>(found - text.begin()), error);
    return error;
}

template <std::size_t kWidth> class Scanner {
public:
    Scanner(std::string_view bytes, bool littleEndian) : m_units(bytes, littleEndian) {}

    std::optional<XmlParseError> Run(bool byDeclaration) {
        using namespace std::string_view_literals;
        // The first bytes of "<?xml" in EBCDIC, which the parser decodes so.
        if (byDeclaration && (m_units.StartsAt(0, "\x4C\x6F\xA7\x94"sv) ||
                              !EncodingFits(m_units, DeclaredEncoding(m_units)))) {
            Refuse(L"The encoding of the document is not accepted.");
            Locate(0);
            return m_error;
        }
        if (const std::optional<std::size_t> cut = FindCutText(byDeclaration)) {
            Locate(*cut);
            return m_error;
        }
        std::size_t i = 0;
        while (i < m_units.Size()) {
            i = m_units.NextMarkup(i);
            if (i == m_units.Size())
                break;
            if (++m_markup > XmlInputLimits::kMaxMarkup) {
                Refuse(L"The document has more than " + std::to_wstring(XmlInputLimits::kMaxMarkup) +
                       L" tags and attributes.");
                Locate(i);
                return m_error;
            }
            const char32_t next = i + 1 < m_units.Size() ? m_units[i + 1] : U'\0';
            if (next == U'!' && m_units.StartsAt(i, "<!--")) {
                i = m_units.After(i + 4, "-->");
            } else if (next == U'!' && m_units.StartsAt(i, "<![CDATA[")) {
                i = m_units.After(i + 9, "]]>");
            } else if (next == U'?') {
                i = m_units.After(i + 2, "?>");
            } else if (next == U'!') {
                i = SkipDocumentType(i + 2);
            } else if (next == U'/') {
                i = m_units.After(i + 2, ">");
                if (!m_declaredPerLevel.empty()) {
                    m_inScope -= m_declaredPerLevel.back();
                    m_declaredPerLevel.pop_back();
                }
            } else {
                const std::size_t start = i;
                i = ScanStartTag(i + 1);
                if (m_error) {
                    Locate(start);
                    return m_error;
                }
            }
        }
        return std::nullopt;
    }

private:
    // Where the parser would end the text early or drop a part of it unseen:
    // at a zero unit (U+0000, which XML cannot carry), at the piece of a
    // character cut off at the end, at a UTF-16 character whose second half
    // is cut off, or, after a UTF-8 byte order mark, at a declaration of
    // another encoding, which the parser would follow.
    std::optional<std::size_t> FindCutText(bool byDeclaration) {
        if (const std::size_t zero = m_units.Next(0, '\0'); zero < m_units.Size()) {
            Refuse(L"The document holds the character U+0000.");
            return zero;
        }
        const std::size_t size = m_units.Size();
        const bool highSurrogateLast =
            kWidth == 2 && size > 0 && m_units[size - 1] >= 0xD800 && m_units[size - 1] <= 0xDBFF;
        if (m_units.Bytes() % kWidth != 0 || highSurrogateLast) {
            Refuse(L"The document ends inside a character.");
            return size;
        }
        if (kWidth == 1 && byDeclaration && m_units.StartsAt(0, "\xEF\xBB\xBF")) {
            const std::wstring declared = DeclaredEncoding(m_units);
            if (!declared.empty() && !EqualsIgnoringAsciiCase(declared, L"utf-8") &&
                !EqualsIgnoringAsciiCase(declared, L"utf8")) {
                Refuse(L"The encoding of the document is not accepted: it starts as UTF-8 and declares " +
                       declared + L".");
                return 0;
            }
        }
        return std::nullopt;
    }

    std::size_t SkipQuoted(std::size_t i) const {
        const std::size_t close = m_units.Next(i + 1, static_cast<char>(m_units[i]));
        return close < m_units.Size() ? close + 1 : close;
    }

    // "<!DOCTYPE ...>" with its internal subset, whose declarations may hold
    // quoted ">" and "]", comments and processing instructions.
    std::size_t SkipDocumentType(std::size_t i) const {
        int brackets = 0;
        while (i < m_units.Size()) {
            const char32_t c = m_units[i];
            if (c == U'"' || c == U'\'') {
                i = SkipQuoted(i);
            } else if (m_units.StartsAt(i, "<!--")) {
                i = m_units.After(i + 4, "-->");
            } else if (m_units.StartsAt(i, "<?")) {
                i = m_units.After(i + 2, "?>");
            } else {
                ++i;
                if (c == U'[')
                    ++brackets;
                else if (c == U']')
                    --brackets;
                else if (c == U'>' && brackets <= 0)
                    break;
            }
        }
        return i;
    }

    bool IsNamespaceDeclaration(std::size_t start, std::size_t end) const {
        return end - start >= 5 && m_units.StartsAt(start, "xmlns") &&
               (end - start == 5 || m_units[start + 5] == U':');
    }

    std::size_t ScanStartTag(std::size_t i) {
        std::size_t attributes = 0;
        std::size_t declarations = 0;
        // The name before the next "=", as [nameStart, nameEnd).
        std::size_t nameStart = i;
        std::size_t nameEnd = i;
        bool empty = false;
        const std::size_t size = m_units.Size();
        for (; i < size; ++i) {
            const char32_t c = m_units[i];
            if (c == U'>') {
                empty = i > 0 && m_units[i - 1] == U'/';
                ++i;
                break;
            }
            if (c == U'"' || c == U'\'') {
                i = SkipQuoted(i) - 1;
            } else if (c == U'=') {
                ++attributes;
                if (IsNamespaceDeclaration(nameStart, nameEnd))
                    ++declarations;
            } else if (!EndsName(c)) {
                // A name runs to the next unit that ends it.
                nameStart = i;
                while (i + 1 < size && !EndsName(m_units[i + 1])) {
                    ++i;
                }
                nameEnd = i + 1;
            }
        }
        m_markup += attributes;
        if (attributes > XmlInputLimits::kMaxAttributes) {
            Refuse(L"An element has more than " + std::to_wstring(XmlInputLimits::kMaxAttributes) +
                   L" attributes.");
        } else if (m_inScope + declarations > XmlInputLimits::kMaxNamespaceDeclarations) {
            Refuse(L"More than " + std::to_wstring(XmlInputLimits::kMaxNamespaceDeclarations) +
                   L" namespace declarations are in scope at an element.");
        } else if (!empty) {
            m_inScope += declarations;
            m_declaredPerLevel.push_back(declarations);
        }
        return i;
    }

    void Refuse(std::wstring reason) {
        m_error = XmlParseError{};
        m_error->errorCode = kXmlSyntaxError;
        m_error->reason = std::move(reason);
    }

    // Line and position of the offending tag, counted as the parser counts.
    void Locate(std::size_t index) { LocateIn(m_units, index, *m_error); }

    Units<kWidth> m_units;
    std::vector<std::size_t> m_declaredPerLevel;
    std::size_t m_inScope = 0;
    std::size_t m_markup = 0;
    std::optional<XmlParseError> m_error;
};
} // namespace

XmlParseError XmlInputLimits::TooLarge() {
    XmlParseError error;
    error.errorCode = kXmlSyntaxError;
    error.reason = L"The document is larger than " + std::to_wstring(kMaxBytes) + L" bytes.";
    return error;
}

std::optional<XmlParseError> XmlInputLimits::Check(std::string_view bytes, bool byDeclaration,
                                                   std::wstring_view decoded) {
    if (bytes.size() > kMaxBytes)
        return TooLarge();
    // Text decoded already comes as UTF-8 whatever its first characters.
    if (!byDeclaration) {
        if (auto refused = RefuseNonCharacters(decoded))
            return refused;
        return Scanner<1>(bytes, false).Run(false);
    }
    const Encoding encoding = DetectEncoding(bytes);
    switch (encoding.width) {
    case 2:
        return Scanner<2>(bytes, encoding.littleEndian).Run(byDeclaration);
    case 4: {
        // The parser reads some UTF-32 files and takes others for empty
        // documents: none is read, and the reason says why.
        XmlParseError error;
        error.errorCode = kXmlSyntaxError;
        error.reason = L"The document is encoded in UTF-32, an encoding the system does not read.";
        return error;
    }
    default:
        return Scanner<1>(bytes, false).Run(byDeclaration);
    }
}
