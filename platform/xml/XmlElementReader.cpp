#include "platform/xml/XmlElementReader.h"

#include "platform/xml/XmlInputLimits.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlParserContext.h"

#include <cstring>
#include <exception>
#include <vector>

namespace {
std::string_view View(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool IsNamed(std::string_view prefix, std::string_view localName, std::string_view qualifiedName) {
    if (prefix.empty())
        return localName == qualifiedName;
    return qualifiedName.size() == prefix.size() + 1 + localName.size() &&
           qualifiedName.starts_with(prefix) && qualifiedName[prefix.size()] == ':' &&
           qualifiedName.ends_with(localName);
}

// One read in progress on this thread: the handler and what the tree
// builder would decide on the way (which text nodes it keeps).
struct ReadState {
    XmlElementReader::Handler& handler;
    // Per open element: whether xml:space="preserve" is in force.
    std::vector<bool> preserveSpace;
    // The text node being read; adjacent pieces make one node.
    std::string text;
    std::exception_ptr failure;
};
thread_local ReadState* t_read = nullptr;

// Makes a read the one of this thread for its scope; a read inside a
// handler's step has its own.
class CurrentRead {
public:
    explicit CurrentRead(ReadState& read) : m_outer(t_read) { t_read = &read; }
    CurrentRead(const CurrentRead&) = delete;
    CurrentRead& operator=(const CurrentRead&) = delete;
    ~CurrentRead() { t_read = m_outer; }

private:
    ReadState* m_outer;
};

// A text node ends at any other node: the tree keeps it unless it is white
// space only where space is not preserved.
void EndText(ReadState& read) {
    if (read.text.empty())
        return;
    if (read.preserveSpace.back() || !IsBlank(read.text))
        read.handler.Text(read.text);
    read.text.clear();
}

// Runs a step of the handler; what it throws stops the parser and waits
// for the end of the read (it must not unwind through libxml2).
template <class Step> void Guarded(void* context, Step step) {
    ReadState* read = t_read;
    if (!read || read->failure)
        return;
    try {
        step(*read);
    } catch (...) {
        read->failure = std::current_exception();
        xmlStopParser(static_cast<xmlParserCtxt*>(context));
    }
}

bool PreservesSpace(const xmlChar** attributes, int count, bool inherited) {
    for (int i = 0; i < count; ++i) {
        const xmlChar** attribute = attributes + 5 * i;
        if (View(attribute[0]) == "space" && View(attribute[2]) == View(XML_XML_NAMESPACE))
            return std::string_view(reinterpret_cast<const char*>(attribute[3]),
                                    static_cast<std::size_t>(attribute[4] - attribute[3])) == "preserve";
    }
    return inherited;
}

void OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
                    const xmlChar**, int count, int, const xmlChar** attributes) {
    Guarded(context, [&](ReadState& read) {
        if (!read.preserveSpace.empty())
            EndText(read);
        read.preserveSpace.push_back(
            PreservesSpace(attributes, count, !read.preserveSpace.empty() && read.preserveSpace.back()));
        read.handler.StartElement(
            XmlElementReader::Element(View(prefix), View(localName), attributes, count));
    });
}

void OnEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    Guarded(context, [](ReadState& read) {
        EndText(read);
        read.preserveSpace.pop_back();
        read.handler.EndElement();
    });
}

void OnCharacters(void* context, const xmlChar* text, int length) {
    Guarded(context, [&](ReadState& read) {
        read.text.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    });
}

void OnCData(void* context, const xmlChar* text, int length) {
    Guarded(context, [&](ReadState& read) {
        EndText(read);
        if (length > 0)
            read.handler.Text(
                std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
    });
}

// Comments, instructions and references end a text node and add nothing.
void EndsText(void* context) {
    Guarded(context, [](ReadState& read) {
        if (!read.preserveSpace.empty())
            EndText(read);
    });
}
void OnComment(void* context, const xmlChar*) {
    EndsText(context);
}
void OnInstruction(void* context, const xmlChar*, const xmlChar*) {
    EndsText(context);
}
void OnReference(void* context, const xmlChar*) {
    EndsText(context);
}
} // namespace

bool XmlElementReader::Element::HasName(std::string_view qualifiedName) const {
    return IsNamed(m_prefix, m_localName, qualifiedName);
}

std::optional<std::string_view> XmlElementReader::Element::Attribute(std::string_view qualifiedName) const {
    for (int i = 0; i < m_count; ++i) {
        const xmlChar** attribute = m_attributes + 5 * i;
        if (IsNamed(View(attribute[1]), View(attribute[0]), qualifiedName))
            return std::string_view(reinterpret_cast<const char*>(attribute[3]),
                                    static_cast<std::size_t>(attribute[4] - attribute[3]));
    }
    return std::nullopt;
}

std::optional<XmlParseError> XmlElementReader::ReadFile(const RegularFileContent& file,
                                                        const std::wstring& path, Handler& handler) {
    if (!file.read)
        return XmlParseError{kXmlFileError, 0, 0, 0, file.failure, {}, path};
    return Read(file.bytes, {}, path, handler);
}

std::optional<XmlParseError> XmlElementReader::ReadText(std::wstring_view text, Handler& handler) {
    // Every character takes at least one byte: a text over the bound is
    // refused before it is converted.
    if (text.size() > XmlInputLimits::kMaxBytes)
        return XmlInputLimits::TooLarge();
    return Read(ToXmlText(text), text, {}, handler);
}

std::optional<XmlParseError> XmlElementReader::Read(const std::string& utf8, std::wstring_view source,
                                                    const std::wstring& url, Handler& handler) {
    EnsureXmlLibrary();
    std::optional<XmlParseError> error = XmlInputLimits::Check(utf8, !url.empty(), source);
    if (!error) {
        XmlParserContext context;
        xmlSAXHandler& handlers = context.Handlers();
        handlers.startElementNs = OnStartElement;
        handlers.endElementNs = OnEndElement;
        // Blanks go the same way as other text: the parser asks which are
        // ignorable only when the two differ.
        handlers.characters = OnCharacters;
        handlers.ignorableWhitespace = OnCharacters;
        handlers.cdataBlock = OnCData;
        handlers.comment = OnComment;
        handlers.processingInstruction = OnInstruction;
        handlers.reference = OnReference;
        ReadState read{handler, {}, {}, nullptr};
        error.emplace();
        xmlDoc* doc = nullptr;
        {
            const CurrentRead current(read);
            doc = context.Read(utf8, url, *error);
        }
        // Only the document node: the handlers build no tree.
        if (doc)
            xmlFreeDoc(doc);
        if (read.failure)
            std::rethrow_exception(read.failure);
        if (doc)
            return std::nullopt;
    }
    error->url = url;
    LocateParseError(*error, utf8, source);
    return error;
}
