/*
 * Escapes text for XML output in two contexts, character data and attribute values. A single table
 * function decides what a character becomes, and both append overloads, wide and UTF-8, ask it, so
 * their entities agree. They copy unchanged runs in bulk and write a replacement only where the
 * table returns one. The functions that return a string wrap the wide overload, while the
 * character test also serves callers that check or display text without escaping.
 */
#include "platform/xml/XmlEscape.h"

#include <algorithm>

namespace {
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// What a character becomes in the context; empty when it is written as it is.
std::string_view Escaped(char32_t c, XmlEscapeContext context) {
    switch (c) {
    case U'&':
        return "&amp;";
    case U'<':
        return "&lt;";
    case U'>':
        return "&gt;";
    case U'\r':
        return "&#13;";
    default:
        break;
    }
    if (context == XmlEscapeContext::Attribute) {
        switch (c) {
        case U'"':
            return "&quot;";
        case U'\'':
            return "&apos;";
        case U'\t':
            return "&#9;";
        case U'\n':
            return "&#10;";
        default:
            break;
        }
    }
    // An empty result means "keep the character", so a forbidden one needs a visible replacement.
    return IsXmlCharacter(c) ? std::string_view() : kReplacementUtf8;
}

std::wstring Escape(std::wstring_view text, XmlEscapeContext context) {
    std::wstring out;
    out.reserve(text.size());
    AppendEscapedXml(out, text, context);
    return out;
}
} // namespace

bool IsXmlCharacter(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r' || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Each wchar_t is judged as a whole code point, so either half of a surrogate pair fails; empty
// text passes.
bool IsXmlText(std::wstring_view text) {
    for (const wchar_t c : text) {
        if (!IsXmlCharacter(static_cast<char32_t>(c)))
            return false;
    }
    return true;
}

std::wstring ShownAsXmlText(std::wstring_view text) {
    std::wstring shown(text);
    std::ranges::replace_if(
        shown, [](wchar_t c) { return !IsXmlCharacter(static_cast<char32_t>(c)); }, L'\uFFFD');
    return shown;
}

std::wstring EscapeXmlText(std::wstring_view text) {
    return Escape(text, XmlEscapeContext::Text);
}

std::wstring EscapeXmlAttribute(std::wstring_view text) {
    return Escape(text, XmlEscapeContext::Attribute);
}

void AppendEscapedXml(std::wstring& out, std::wstring_view text, XmlEscapeContext context) {
    // Runs of characters that stay as they are go over in one append.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0x20 && c < 0x7F && c != L'&' && c != L'<' && c != L'>' && c != L'"' && c != L'\'')
            continue;
        const std::string_view escaped = Escaped(static_cast<char32_t>(c), context);
        if (escaped.empty())
            continue;
        // For "a<b" the run "a" goes out at i = 1, then "&lt;"; plain becomes 2 and the append
        // after the loop adds "b".
        out.append(text, plain, i - plain);
        // Entities are ASCII and widen byte by byte; the three UTF-8 bytes of U+FFFD would become
        // three wrong characters.
        if (escaped == kReplacementUtf8)
            out += L'\uFFFD';
        else
            out.append(escaped.begin(), escaped.end());
        plain = i + 1;
    }
    out.append(text, plain, text.size() - plain);
}

void AppendEscapedXml(std::string& out, std::string_view utf8, XmlEscapeContext context) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the ASCII test
        // below.
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // Only ASCII needs escaping; the bytes of other characters pass.
        const std::string_view escaped = byte < 0x80 ? Escaped(byte, context) : std::string_view();
        if (escaped.empty())
            continue;
        out.append(utf8, plain, i - plain);
        out += escaped;
        plain = i + 1;
    }
    out.append(utf8, plain, std::string_view::npos);
}
