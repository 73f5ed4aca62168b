#pragma once
// Reads a document's elements and texts in document order as the parser
// meets them, without building a tree: for a large document read once for
// some of its values. The text is parsed as XmlDocument parses it (the same
// bounds, refusals and errors), and the handler sees the texts a loaded
// document keeps: a text of white space only is dropped unless
// xml:space="preserve" is in force, CDATA is kept. Comments, processing
// instructions and the document type are not reported.
// Thread: the caller's; a read calls the handler on that thread only.
#include "platform/system/RegularFile.h"
#include "platform/xml/XmlParseError.h"

#include <optional>
#include <string>
#include <string_view>

class XmlElementReader {
public:
    // One start tag, valid during the call only; names and values in UTF-8.
    class Element {
    public:
        Element(std::string_view prefix, std::string_view localName, const unsigned char** attributes,
                int count)
            : m_prefix(prefix), m_localName(localName), m_attributes(attributes), m_count(count) {}
        // Whether the element is written with this name, prefix included.
        bool HasName(std::string_view qualifiedName) const;
        // The value of the attribute written with this name, prefix
        // included; namespace declarations are not attributes here.
        std::optional<std::string_view> Attribute(std::string_view qualifiedName) const;

    private:
        std::string_view m_prefix;
        std::string_view m_localName;
        const unsigned char** m_attributes;
        int m_count;
    };

    class Handler {
    public:
        virtual void StartElement(const Element& element) = 0;
        virtual void EndElement() = 0;
        // A text of the element last started and not ended; a text node
        // may come in pieces.
        virtual void Text(std::string_view utf8) = 0;

    protected:
        ~Handler() = default;
    };

    // A file's bytes, decoded by their declaration: nullopt when the
    // document is well-formed, else the error loading the file as a
    // document gives. What the handler throws stops the read and comes out.
    static std::optional<XmlParseError> ReadFile(const RegularFileContent& file, const std::wstring& path,
                                                 Handler& handler);
    // The same for a text decoded already.
    static std::optional<XmlParseError> ReadText(std::wstring_view text, Handler& handler);

private:
    static std::optional<XmlParseError> Read(const std::string& utf8, std::wstring_view source,
                                             const std::wstring& url, Handler& handler);
};
