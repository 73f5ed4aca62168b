#pragma once
// The one escaper of XML text in the system: the layer's writer uses it, and
// so does code that writes a small document by hand.
// - In an attribute value (between either quote) & < > " ' become entities,
//   and tab, line feed and carriage return become character references, so
//   that the normalisation of attribute values on reload keeps them.
// - In character data & < > become entities and carriage return a character
//   reference (a reload would turn it into a line feed).
// - A character that XML cannot carry (U+0000, the other controls but tab,
//   line feed and carriage return, surrogates, U+FFFE, U+FFFF, anything above
//   U+10FFFF) becomes U+FFFD, so that the text always loads. Setters of the
//   layer refuse such characters instead (IsXmlText).
//
// Thread: any.
#include <string>
#include <string_view>

enum class XmlEscapeContext { Text, Attribute };

std::wstring EscapeXmlText(std::wstring_view text);
std::wstring EscapeXmlAttribute(std::wstring_view text);

bool IsXmlCharacter(char32_t c);
// Whether every character of the text may stand in an XML document.
bool IsXmlText(std::wstring_view text);
// The text with each character XML cannot carry shown as U+FFFD: a value
// that a document shows while its data keeps the character.
std::wstring ShownAsXmlText(std::wstring_view text);

// The same escaping, appended to the output: a document written by hand
// takes its values without a copy each.
void AppendEscapedXml(std::wstring& out, std::wstring_view text, XmlEscapeContext context);
// The same escaping on UTF-8 text, appended to the output; for the layer's
// writer, whose text comes from libxml2 and so holds only XML characters
// (a stray control byte still becomes U+FFFD).
void AppendEscapedXml(std::string& out, std::string_view utf8, XmlEscapeContext context);
