/*
 * Walks an XML answer once from front to back and picks out a few attribute values and flags,
 * accepting only a narrow subset of XML. Document drives the pass: after the optional declaration
 * it takes tags until the root closes, and StartTag collects a tag's attributes, checks them,
 * reads them, then opens the element. Names and values stay views into the caller's text until a
 * wanted value is copied into the fields. The stack of open names and the list of declared
 * prefixes share one depth count, so both must change in step. Whatever falls outside the subset
 * or its limits ends the scan with no result.
 */
#include "HART/HartAnswerScanner.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

using namespace std::string_view_literals;

// Far above any answer; beyond them the document reading and its bounds decide.
constexpr std::size_t kMaxLength = 1 << 20;
// Counts the whole name as written, so a prefix and its colon use up part of the 256 characters.
constexpr std::size_t kMaxName = 256;
constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kMaxAttributes = 32;
constexpr std::size_t kMaxDeclarations = 32;

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}
bool IsLetter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}
bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}
bool IsNameStart(wchar_t c) {
    return IsLetter(c) || c == L'_';
}
bool IsNameChar(wchar_t c) {
    return IsNameStart(c) || IsDigit(c) || c == L'-' || c == L'.';
}

// What the parser keeps as written in an attribute value: no markup, no
// entity, no white space it would normalise, nothing it refuses.
bool IsPlainValueChar(wchar_t c) {
    // Where wchar_t has 16 bits, a character above U+FFFF comes as two surrogates, which fall in
    // the gap between 0xD7FF and 0xE000 and end the scan. The last range matters only for a wider
    // wchar_t.
    const auto code = static_cast<std::uint32_t>(c);
    return (code >= 0x20 && code < 0x7F && c != L'<' && c != L'&') || (code >= 0xA0 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// A namespace name every URI reading takes: a scheme and a path of plain
// characters ("x-schema:…", "urn:…"), or nothing for the default namespace.
bool IsPlainNamespaceName(std::wstring_view uri) {
    std::size_t position = 0;
    if (uri.empty() || !IsLetter(uri[0]))
        return false;
    while (position < uri.size() && (IsLetter(uri[position]) || IsDigit(uri[position]) ||
                                     uri[position] == L'-' || uri[position] == L'.' || uri[position] == L'+'))
        ++position;
    if (position == uri.size() || uri[position] != L':' || position + 1 == uri.size() ||
        uri[position + 1] == L'/')
        return false;
    for (++position; position < uri.size(); ++position) {
        const wchar_t c = uri[position];
        if (!IsLetter(c) && !IsDigit(c) && c != L'-' && c != L'.' && c != L'_' && c != L'~' && c != L':')
            return false;
    }
    return true;
}

// A name as written, with its parts; the prefix is empty without a colon.
struct Name {
    // All three are views into the scanned text, which must outlive them.
    std::wstring_view text;
    std::wstring_view prefix;
    std::wstring_view local;
};

struct Attribute {
    Name name;
    std::wstring_view value;
};

class AnswerText {
public:
    explicit AnswerText(std::wstring_view text) : m_text(text) {}

    bool Document() {
        // No space is skipped before the declaration. With a space in front of it, Declaration
        // finds nothing to take and StartTag then fails on the question mark.
        if (m_text.size() > kMaxLength || !Declaration())
            return false;
        SkipSpace();
        if (!StartTag())
            return false;
        // A self-closed root leaves the depth at 0 and skips this loop. Between tags only white
        // space passes, so character data, comments and CDATA sections end the scan.
        while (m_depth > 0) {
            SkipSpace();
            if (!(At(L"</"sv) ? EndTag() : StartTag()))
                return false;
        }
        SkipSpace();
        return m_position == m_text.size();
    }

    // Complete only after Document returned true, because the fields are filled while the pass is
    // still running.
    HartAnswerFields& Fields() { return m_fields; }

private:
    bool At(wchar_t c) const { return m_position < m_text.size() && m_text[m_position] == c; }
    bool At(std::wstring_view literal) const {
        // The subtraction cannot wrap, since the position never passes the end of the text.
        return m_text.size() - m_position >= literal.size() &&
               m_text.compare(m_position, literal.size(), literal) == 0;
    }
    bool Take(wchar_t c) {
        if (!At(c))
            return false;
        ++m_position;
        return true;
    }
    bool Take(std::wstring_view literal) {
        if (!At(literal))
            return false;
        m_position += literal.size();
        return true;
    }
    bool SkipSpace() {
        const std::size_t start = m_position;
        while (m_position < m_text.size() && IsSpace(m_text[m_position]))
            ++m_position;
        return m_position > start;
    }
    bool Equals() {
        SkipSpace();
        if (!Take(L'='))
            return false;
        SkipSpace();
        return true;
    }

    // "<?xml version='1.0'?>" with an optional encoding, which text handed over decoded does not use.
    bool Declaration() {
        if (!Take(L"<?xml"sv))
            return true;
        std::wstring_view version;
        if (!SkipSpace() || !Take(L"version"sv) || !Equals() || !Quoted(version) || version != L"1.0"sv)
            return false;
        if (SkipSpace() && Take(L"encoding"sv)) {
            std::wstring_view encoding;
            if (!Equals() || !Quoted(encoding) || encoding.empty() || !IsLetter(encoding[0]))
                return false;
            for (const wchar_t c : encoding)
                if (!IsLetter(c) && !IsDigit(c) && c != L'-' && c != L'_' && c != L'.')
                    return false;
            SkipSpace();
        }
        return Take(L"?>"sv);
    }

    // A name with at most one colon, with a name on either side.
    bool QualifiedName(Name& name) {
        // A colon of 0 can mean "none" because a name starts after at least one other character.
        // In "<x:Status" start is 1, colon 2 and the end 9, so the local part has 9 - 2 - 1 = 6
        // characters. A second colon stops the loop and fails in the caller.
        const std::size_t start = m_position;
        std::size_t colon = 0;
        bool partStart = true;
        for (; m_position < m_text.size(); ++m_position) {
            const wchar_t c = m_text[m_position];
            if (c == L':' && colon == 0 && !partStart) {
                colon = m_position;
                partStart = true;
            } else if (partStart ? IsNameStart(c) : IsNameChar(c)) {
                partStart = false;
            } else {
                break;
            }
        }
        name.text = m_text.substr(start, m_position - start);
        name.prefix = colon == 0 ? std::wstring_view() : m_text.substr(start, colon - start);
        name.local = colon == 0 ? name.text : m_text.substr(colon + 1, m_position - colon - 1);
        return !partStart && name.text.size() <= kMaxName;
    }

    bool Quoted(std::wstring_view& value) {
        if (m_position >= m_text.size() || (m_text[m_position] != L'\'' && m_text[m_position] != L'"'))
            return false;
        const wchar_t quote = m_text[m_position++];
        const std::size_t start = m_position;
        while (m_position < m_text.size() && m_text[m_position] != quote) {
            if (!IsPlainValueChar(m_text[m_position]))
                return false;
            ++m_position;
        }
        if (m_position == m_text.size())
            return false;
        // The length uses the position of the closing quote, and the increment then steps past it.
        // The other kind of quote may stand inside the value.
        value = m_text.substr(start, m_position++ - start);
        return true;
    }

    bool StartTag() {
        Name name;
        if (!Take(L'<') || !QualifiedName(name))
            return false;
        std::array<Attribute, kMaxAttributes>& attributes = m_attributes;
        std::size_t count = 0;
        for (;;) {
            // Attributes must be separated by white space, so a='1'b='2' ends the scan.
            const bool spaced = SkipSpace();
            if (At(L"/>"sv) || At(L'>'))
                break;
            if (!spaced || count == kMaxAttributes || !QualifiedName(attributes[count].name) || !Equals() ||
                !Quoted(attributes[count].value))
                return false;
            ++count;
        }
        // The array is reused by every tag, so slots from count on may hold an earlier tag's
        // attributes and must stay out of the span.
        const std::span<const Attribute> own(attributes.data(), count);
        // Declare goes first because an element may use a prefix that one of its own attributes
        // declares.
        if (!Declare(own) || !Names(name, own))
            return false;
        // Runs before the element is pushed, so that the top of m_open is still its parent.
        Read(name.text, own);
        if (Take(L"/>"sv)) {
            Undeclare();
            return true;
        }
        Take(L'>');
        if (m_depth == kMaxDepth)
            return false;
        m_open[m_depth++] = name.text;
        return true;
    }

    bool EndTag() {
        Name name;
        // The index is valid because Document calls this only while an element is open. Names are
        // compared as written, prefix included.
        if (!Take(L"</"sv) || !QualifiedName(name) || name.text != m_open[m_depth - 1])
            return false;
        SkipSpace();
        if (!Take(L'>'))
            return false;
        // Declarations carry the depth from before their element was pushed, so the count must
        // drop before Undeclare compares it.
        --m_depth;
        Undeclare();
        return true;
    }

    // The element's namespace declarations, in scope for it and its content.
    bool Declare(std::span<const Attribute> attributes) {
        for (const Attribute& attribute : attributes) {
            if (attribute.name.text == L"xmlns"sv) {
                // The default namespace is not recorded, as names without a prefix are never
                // looked up. Only here may the value be empty.
                if (!attribute.value.empty() && !IsPlainNamespaceName(attribute.value))
                    return false;
            } else if (attribute.name.prefix == L"xmlns"sv) {
                const std::wstring_view prefix = attribute.name.local;
                if (prefix.starts_with(L"xml"sv) || m_declared == kMaxDeclarations ||
                    !IsPlainNamespaceName(attribute.value))
                    return false;
                m_declarations[m_declared++] = {prefix, m_depth};
            }
        }
        return true;
    }
    // Drops the declarations of the element just closed.
    void Undeclare() {
        // Depths never decrease along the list, so the closing element's entries are all at its
        // end.
        while (m_declared > 0 && m_declarations[m_declared - 1].depth == m_depth)
            --m_declared;
    }
    bool IsDeclared(std::wstring_view prefix) const {
        for (std::size_t i = 0; i < m_declared; ++i)
            if (m_declarations[i].prefix == prefix)
                return true;
        return false;
    }

    // Every prefix declared, no attribute twice (also not by namespace), and
    // no CommunicationError element, which the document reading reports.
    bool Names(const Name& element, std::span<const Attribute> attributes) const {
        if ((!element.prefix.empty() && !IsDeclared(element.prefix)) ||
            element.local == L"CommunicationError"sv)
            return false;
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const Name& name = attributes[i].name;
            if (!name.prefix.empty() && name.prefix != L"xmlns"sv && !IsDeclared(name.prefix))
                return false;
            for (std::size_t j = 0; j < i; ++j) {
                const Name& other = attributes[j].name;
                // Namespace names are not kept, so two prefixed attributes with the same local
                // name, such as a:x and b:x, are refused whatever their prefixes stand for.
                if (other.text == name.text ||
                    (!name.prefix.empty() && !other.prefix.empty() && other.local == name.local))
                    return false;
            }
        }
        return true;
    }

    // An attribute that is present but empty gives an empty string, which differs from the nullopt
    // of an absent one.
    static std::optional<std::wstring> Find(std::span<const Attribute> attributes, std::wstring_view name) {
        for (const Attribute& attribute : attributes)
            if (attribute.name.text == name)
                return std::wstring(attribute.value);
        return std::nullopt;
    }

    // The first match in document order wins, and later ones leave it alone. With <Status
    // deviceStatus='0'><CommandResponse value='5'/></Status>, the first tag gives the device
    // status "0"; the second sees Status as its parent, sets commandResponse and takes "5".
    void Read(std::wstring_view element, std::span<const Attribute> attributes) {
        // Names as written, prefix included.
        if (!m_fields.byteArray)
            m_fields.byteArray = Find(attributes, L"byteArray"sv);
        if (!m_fields.deviceStatus && element == L"Status"sv)
            m_fields.deviceStatus = Find(attributes, L"deviceStatus"sv);
        if (m_depth == 0 || m_open[m_depth - 1] != L"Status"sv)
            return;
        m_fields.communicationStatus = m_fields.communicationStatus || element == L"CommunicationStatus"sv;
        m_fields.commandResponse = m_fields.commandResponse || element == L"CommandResponse"sv;
        if (!m_fields.value)
            m_fields.value = Find(attributes, L"value"sv);
    }

    struct Declared {
        std::wstring_view prefix;
        // How many elements were open when the declaring tag was read; 0 for the root.
        std::size_t depth = 0;
    };

    std::wstring_view m_text;
    std::size_t m_position = 0;
    // Only the first m_depth entries are valid; closed elements leave their names behind.
    std::array<std::wstring_view, kMaxDepth> m_open;
    std::size_t m_depth = 0;
    std::array<Declared, kMaxDeclarations> m_declarations;
    // The attributes of the start tag being read; a member, so that each tag does not clear its own.
    std::array<Attribute, kMaxAttributes> m_attributes;
    std::size_t m_declared = 0;
    HartAnswerFields m_fields;
};

} // namespace

std::optional<HartAnswerFields> CHartAnswerScanner::Scan(std::wstring_view answer) {
    AnswerText scan(answer);
    if (!scan.Document())
        return std::nullopt;
    // The fields own copies of their strings, so the result does not depend on the answer's text.
    return std::move(scan.Fields());
}
