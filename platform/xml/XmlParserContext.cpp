#include "platform/xml/XmlParserContext.h"

#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlLibrary.h"

#include <algorithm>
#include <cstring>

namespace {
// The first error a parse reports; libxml2 goes on after many errors.
struct ParseFailure {
    bool reported = false;
    int code = 0;
    int line = 0;
    int column = 0;
    std::string message;
};
thread_local ParseFailure* t_failure = nullptr;

void OnParserError(void*, xmlErrorPtr error) {
    if (!t_failure || !error || t_failure->reported || error->level < XML_ERR_ERROR)
        return;
    t_failure->reported = true;
    t_failure->code = error->code;
    t_failure->line = error->line;
    t_failure->column = error->int2;
    t_failure->message = error->message ? error->message : "";
    while (!t_failure->message.empty() &&
           (t_failure->message.back() == '\n' || t_failure->message.back() == ' ')) {
        t_failure->message.pop_back();
    }
}

// Documents of the system need no document type: declarations that would
// expand text or add attributes to every element are refused before they act.
void RefuseDeclaration(void* context, const char* message) {
    auto* parser = static_cast<xmlParserCtxt*>(context);
    if (t_failure && !t_failure->reported) {
        t_failure->reported = true;
        t_failure->code = XML_ERR_USER_STOP;
        t_failure->line = parser->input ? parser->input->line : 0;
        t_failure->column = parser->input ? parser->input->col : 0;
        t_failure->message = message;
    }
    xmlStopParser(parser);
}
void OnEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    RefuseDeclaration(context, "Entity declarations are not accepted");
}
void OnUnparsedEntityDeclaration(void* context, const xmlChar*, const xmlChar*, const xmlChar*,
                                 const xmlChar*) {
    RefuseDeclaration(context, "Entity declarations are not accepted");
}
void OnAttributeDeclaration(void* context, const xmlChar*, const xmlChar*, int, int, const xmlChar*,
                            xmlEnumeration* values) {
    xmlFreeEnumeration(values);
    RefuseDeclaration(context, "Attribute-list declarations are not accepted");
}

// The text handed to the parser in pieces as it asks for them: it keeps a
// window of the text, not a copy of the whole (a large file would be held
// twice), and a text meets the parser's limits as a file does.
struct TextPieces {
    const char* next;
    std::size_t left;
};
int ReadPiece(void* context, char* buffer, int length) {
    auto& pieces = *static_cast<TextPieces*>(context);
    const std::size_t size = std::min(pieces.left, static_cast<std::size_t>(std::max(length, 0)));
    std::memcpy(buffer, pieces.next, size);
    pieces.next += size;
    pieces.left -= size;
    return static_cast<int>(size);
}
} // namespace

XmlParserContext::XmlParserContext() : m_context(xmlNewParserCtxt()) {
    if (!m_context)
        throw ComError(E_OUTOFMEMORY, L"out of memory", L"XmlDocument");
    m_context->sax->serror = OnParserError;
    m_context->sax->entityDecl = OnEntityDeclaration;
    m_context->sax->unparsedEntityDecl = OnUnparsedEntityDeclaration;
    m_context->sax->attributeDecl = OnAttributeDeclaration;
}

XmlParserContext::~XmlParserContext() {
    if (m_context->myDoc)
        xmlFreeDoc(m_context->myDoc);
    xmlFreeParserCtxt(m_context);
}

xmlDoc* XmlParserContext::Read(const std::string& utf8, const std::wstring& url, XmlParseError& error) {
    ParseFailure failure;
    t_failure = &failure;
    // Text handed over as a string is already decoded: its encoding
    // declaration is ignored. A file is decoded by its declaration.
    int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOXINCNODE;
    if (url.empty())
        options |= XML_PARSE_IGNORE_ENC;
    const std::string urlText = ToXmlText(url);
    TextPieces pieces{utf8.data(), utf8.size()};
    xmlDoc* doc = nullptr;
    {
        // What the parser says beside the error it reports goes to the log, not to stderr.
        const XmlLibraryMessageScope messages;
        doc = xmlCtxtReadIO(m_context, ReadPiece, nullptr, &pieces, url.empty() ? nullptr : urlText.c_str(),
                            url.empty() ? "UTF-8" : nullptr, options);
    }
    t_failure = nullptr;
    m_context->myDoc = nullptr;
    if (!doc || !m_context->wellFormed || !m_context->nsWellFormed || failure.code != 0) {
        if (doc)
            xmlFreeDoc(doc);
        error.errorCode = kXmlSyntaxError | (failure.code & 0xFFF);
        error.line = failure.line;
        error.linePos = failure.column;
        error.reason = failure.reported ? Utf8ToWide(failure.message) : L"The document is not well-formed.";
        return nullptr;
    }
    return doc;
}

void LocateParseError(XmlParseError& error, const std::string& utf8, std::wstring_view source) {
    if (error.line <= 0)
        return;
    const std::wstring decoded = source.empty() ? Utf8ToWide(utf8) : std::wstring();
    if (source.empty())
        source = decoded;
    std::size_t start = 0;
    for (LONG line = 1; line < error.line; ++line) {
        const std::size_t next = source.find(L'\n', start);
        if (next == std::wstring_view::npos)
            return;
        start = next + 1;
    }
    std::size_t end = source.find(L'\n', start);
    if (end == std::wstring_view::npos)
        end = source.size();
    std::wstring_view line = source.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r')
        line.remove_suffix(1);
    error.srcText = std::wstring(line);
    const std::size_t column = error.linePos > 0 ? static_cast<std::size_t>(error.linePos - 1) : 0;
    error.filePos = static_cast<LONG>(std::min(start + column, source.size()));
}
