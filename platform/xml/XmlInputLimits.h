#pragma once
// Internal to the XML layer: the bounds on a document from outside, checked
// on its raw text before libxml2 parses it. The parser's work grows with the
// square of the attributes of one element and with the namespace
// declarations in scope at every element, and its tree takes many times the
// size of the text: a document beyond a bound gets a parse error instead of
// the time or the memory.
//
// The scan reads markup only (tags, quotes, comments, CDATA, processing
// instructions, the document type declaration) in any encoding that keeps
// ASCII as it is, or in UTF-16, told by the first bytes as XML tells them.
// A document decoded by its declaration must declare such an encoding:
// others could hide markup from the scan. UTF-32, which the parser reads only
// in part, is refused as an encoding the system does not read.
// Text the parser would end early or take otherwise than it reads is
// refused: a zero unit (the parser would end the text there), a character
// cut off at the end, a UTF-8 byte order mark before the declaration of
// another encoding, and in a text handed over decoded a code that is no
// Unicode character (the conversion would replace it).
//
// Thread: any; the bounds are constants.
#include "platform/xml/XmlParseError.h"

#include <cstddef>
#include <optional>
#include <string_view>

class XmlInputLimits {
public:
    static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;
    // Tags, comments, instructions and attributes: each becomes a node or
    // two in the tree, whose size they bound (below 1 GB, where a
    // 20 MB document of the system takes some 1.2 million).
    static constexpr std::size_t kMaxMarkup = 4 * 1024 * 1024;
    // Attributes of one element, namespace declarations included.
    static constexpr std::size_t kMaxAttributes = 256;
    // Namespace declarations in scope at one element.
    static constexpr std::size_t kMaxNamespaceDeclarations = 256;

    // The first bound the document breaks, or nullopt. byDeclaration: the
    // parser decodes the bytes as the document's declaration says (files);
    // else they are the UTF-8 form of the decoded text.
    static std::optional<XmlParseError> Check(std::string_view bytes, bool byDeclaration,
                                              std::wstring_view decoded = {});
    // The error of a document over kMaxBytes.
    static XmlParseError TooLarge();
};
