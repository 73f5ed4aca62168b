#pragma once
// Internal to the XML layer: one libxml2 parse set up as the system parses
// every document, whether it builds a tree (XmlDocument) or only reports
// what it meets (XmlElementReader). It refuses the declarations that would
// expand text or add attributes, keeps the first error the parser reports
// and turns it into an XmlParseError.
// Thread: the one that made it; each parse has its own context.
#include "platform/xml/XmlParseError.h"

#include <libxml/parser.h>

#include <string>
#include <string_view>

class XmlParserContext {
public:
    XmlParserContext();
    XmlParserContext(const XmlParserContext&) = delete;
    XmlParserContext& operator=(const XmlParserContext&) = delete;
    ~XmlParserContext();

    // Handlers may be replaced before Read; the error and declaration
    // handlers stay.
    xmlSAXHandler& Handlers() const { return *m_context->sax; }

    // Parses the text: a file's bytes decoded by their declaration (url
    // given), else text decoded already. The document libxml2 made (owned by
    // the caller), or null with the error filled in when the text is not
    // well-formed.
    xmlDoc* Read(const std::string& utf8, const std::wstring& url, XmlParseError& error);

private:
    xmlParserCtxt* m_context;
};

// Fills the line's text and the position in the file of a failed parse;
// source is the text as characters, decoded from utf8 when empty.
void LocateParseError(XmlParseError& error, const std::string& utf8, std::wstring_view source);
