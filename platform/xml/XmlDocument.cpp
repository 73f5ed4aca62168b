/*
 * Loads XML from text or a file into a shared libxml2 tree and makes new nodes for it. LoadXml and
 * Load both lead to Parse, which checks the input limits, builds and sanitizes a tree, validates
 * it if asked to, and only then hands it to the XmlDocumentState. When a step fails, Fail installs
 * an empty document with the error instead. The Create methods check their arguments, allocate a
 * node for the current document and register it as detached, so that the state owns it while it
 * has no place in the tree.
 */
#include "platform/xml/XmlDocument.h"

#include "platform/com/ComError.h"
#include "platform/system/CaseFolding.h"
#include "platform/system/RegularFile.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XdrValidator.h"
#include "platform/xml/XmlDocumentState.h"
#include "platform/xml/XmlEscape.h"
#include "platform/xml/XmlInputLimits.h"
#include "platform/xml/XmlParserContext.h"
#include "platform/xml/XmlSchemaCache.h"
#include "platform/xml/XmlSerializer.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {
// Null or empty text counts as blank, so an empty text node is treated like one made of spaces.
// Only the four XML white-space characters count; a no-break space is content.
bool IsBlank(const xmlChar* text) {
    for (; text && *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    }
    return true;
}

// An xml:space on the element itself overrides the inherited setting. Any value other than
// "preserve", such as "default", switches preservation off again for the element's subtree.
bool PreservesSpace(xmlNode* element, bool inherited) {
    xmlChar* space = xmlGetNsProp(element, reinterpret_cast<const xmlChar*>("space"), XML_XML_NAMESPACE);
    if (!space)
        return inherited;
    const bool preserve = std::strcmp(reinterpret_cast<const char*>(space), "preserve") == 0;
    // xmlGetNsProp returns a copy that the caller has to free.
    xmlFree(space);
    return preserve;
}

// Brings a parsed tree to the form the system expects: no white-space-only
// text, no DOCTYPE, no entity references or other node kinds the DOM does not
// show.
void Sanitize(xmlNode* parent, bool preserveSpace) {
    xmlNode* child = parent->children;
    while (child) {
        // The next sibling is read first because the child may be freed below.
        xmlNode* next = child->next;
        bool keep = true;
        switch (child->type) {
        case XML_TEXT_NODE:
            keep = preserveSpace || !IsBlank(child->content);
            break;
        case XML_ELEMENT_NODE:
            Sanitize(child, PreservesSpace(child, preserveSpace));
            break;
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            break;
        default:
            keep = false;
            break;
        }
        if (!keep) {
            // Unlinking comes before freeing so that no sibling or parent still points at the
            // node. For a DOCTYPE it also clears the document's own pointer to it, which
            // xmlFreeDoc would otherwise free a second time.
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
}

// White space must follow "<?xml": "<?xml version=..." has a space at index 5 and counts, while
// "<?xml-stylesheet" has a hyphen there and is an ordinary instruction. A UTF-8 byte order mark in
// front is skipped.
bool StartsWithDeclaration(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return text.starts_with("<?xml") && text.size() > 5 && std::strchr(" \t\r\n", text[5]) != nullptr;
}

// Parses "xmlns:p='uri' xmlns:q=\"uri\" ..."; nullopt when the text is not
// such a list.
std::optional<std::map<std::wstring, std::wstring>> ParseSelectionNamespaces(std::wstring_view text) {
    std::map<std::wstring, std::wstring> result;
    std::size_t i = 0;
    const auto skipSpace = [&] {
        // wcschr also finds the terminating zero of its list, so the second test keeps a null
        // character from passing as white space.
        while (i < text.size() && std::wcschr(L" \t\r\n", text[i]) && text[i]) {
            ++i;
        }
    };
    // Each round reads one declaration. For "xmlns:p='u'" the prefix is taken from index 6, the
    // equals sign is at 7, the opening quote at 8 and the closing one at 10; i then becomes 11,
    // the length of the text, and the next round returns the result.
    while (true) {
        skipSpace();
        if (i == text.size())
            return result;
        if (text.substr(i, 5) != L"xmlns")
            return std::nullopt;
        i += 5;
        std::wstring prefix;
        if (i < text.size() && text[i] == L':') {
            const std::size_t start = ++i;
            while (i < text.size() && !std::wcschr(L" \t\r\n=", text[i])) {
                ++i;
            }
            prefix = std::wstring(text.substr(start, i - start));
            const std::string name = ToXmlText(prefix);
            if (prefix.empty() || xmlValidateNCName(XmlChars(name), 0) != 0)
                return std::nullopt;
        }
        skipSpace();
        if (i == text.size() || text[i] != L'=')
            return std::nullopt;
        ++i;
        skipSpace();
        if (i == text.size() || (text[i] != L'\'' && text[i] != L'"'))
            return std::nullopt;
        const wchar_t quote = text[i++];
        const std::size_t close = text.find(quote, i);
        if (close == std::wstring_view::npos)
            return std::nullopt;
        const std::wstring uri(text.substr(i, close - i));
        i = close + 1;
        // A prefix cannot be bound to the empty URI; only the default declaration may be empty.
        if (!prefix.empty() && uri.empty())
            return std::nullopt;
        // A default declaration (plain xmlns) is accepted but not stored, so it gives queries no
        // prefix. When a prefix is repeated, the last URI wins.
        if (!prefix.empty())
            result[prefix] = uri;
        // Declarations must be separated by white space: "xmlns:p='u'xmlns:q='v'" is refused.
        if (i < text.size() && !std::wcschr(L" \t\r\n", text[i]))
            return std::nullopt;
    }
}

// Walks the siblings and, by recursion, their children in document order. The set answers whether
// a URI was seen, while the vector keeps the order of first appearance. An element's own namespace
// is looked at besides its declarations, because a node can refer to a namespace that no element
// in the tree declares. The empty URI of xmlns="" is left out.
void CollectNamespaces(const xmlNode* node, std::vector<std::wstring>& uris, std::set<std::wstring>& seen) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
            std::wstring uri = FromXmlText(ns->href);
            if (!uri.empty() && seen.insert(uri).second)
                uris.push_back(std::move(uri));
        }
        if (node->ns && node->ns->href) {
            std::wstring uri = FromXmlText(node->ns->href);
            if (!uri.empty() && seen.insert(uri).second)
                uris.push_back(std::move(uri));
        }
        CollectNamespaces(node->children, uris, seen);
    }
}

// Parses the text into a tree in the form the system expects; null with the
// error filled in when the text is not a well-formed document.
xmlDoc* ReadTree(const std::string& utf8, const std::wstring& url, XmlParseError& error) {
    xmlDoc* doc = XmlParserContext().Read(utf8, url, error);
    if (!doc)
        return nullptr;
    // The document can be passed as a node because libxml2 gives both structures the same leading
    // fields, the child list among them.
    Sanitize(reinterpret_cast<xmlNode*>(doc), false);
    if (!xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        error.errorCode = kXmlSyntaxError;
        error.reason = L"The document has no root element.";
        return nullptr;
    }
    return doc;
}

// Turns a failed libxml2 allocation into an exception before the null pointer can be registered as
// a detached node.
xmlNode* Checked(xmlNode* node) {
    if (!node)
        throw ComError(E_OUTOFMEMORY, L"out of memory", L"XmlDocument");
    return node;
}
} // namespace

// The new state already holds an empty document, so nodes can be created before anything is
// loaded.
XmlDocument::XmlDocument() : m_state(std::make_shared<XmlDocumentState>()) {}

// The reference points into the shared state, so the next load through any copy of this document
// changes what it shows.
const XmlParseError& XmlDocument::ParseError() const {
    return m_state->parseError;
}
bool XmlDocument::ValidateOnParse() const {
    return m_state->validateOnParse;
}
// Takes effect at the next load; the tree already present is not checked again.
void XmlDocument::SetValidateOnParse(bool validate) {
    m_state->validateOnParse = validate;
}
bool XmlDocument::ResolveExternals() const {
    return m_state->resolveExternals;
}
void XmlDocument::SetResolveExternals(bool resolve) {
    m_state->resolveExternals = resolve;
}
std::shared_ptr<XmlSchemaCache> XmlDocument::Schemas() const {
    return m_state->schemas;
}
void XmlDocument::SetSchemas(std::shared_ptr<XmlSchemaCache> schemas) {
    m_state->schemas = std::move(schemas);
}

bool XmlDocument::LoadXml(std::wstring_view text) {
    // Every character takes at least one byte: a text over the bound is
    // refused before it is converted.
    if (text.size() > XmlInputLimits::kMaxBytes) {
        Fail(XmlInputLimits::TooLarge());
        return false;
    }
    // The empty url marks the input as text rather than a file, and the original text goes along
    // for locating errors.
    return Parse(ToXmlText(text), text, {});
}

bool XmlDocument::Load(const std::wstring& path) {
    RegularFileContent file = ReadRegularFile(path, XmlInputLimits::kMaxBytes);
    if (!file.read) {
        Fail(XmlParseError{kXmlFileError, 0, 0, 0, std::move(file.failure), {}, path});
        return false;
    }
    return Parse(file.bytes, {}, path);
}

// The new tree stays local until every check has passed, so it can simply be freed on a violation.
// Success and failure both replace the document's tree, so the previous content is never kept as
// the current one after a load.
bool XmlDocument::Parse(const std::string& utf8, std::wstring_view source, const std::wstring& url) {
    EnsureXmlLibrary();
    XmlParseError error;
    xmlDoc* parsed = nullptr;
    // Text handed over as a string is decoded already; a file by its declaration.
    if (auto limit = XmlInputLimits::Check(utf8, !url.empty(), source)) {
        error = std::move(*limit);
    } else {
        parsed = ReadTree(utf8, url, error);
    }
    // Validation runs before the tree is adopted because it also adds default attributes, which
    // must be in place when the first handle is given out. Without a cache the flag has no effect.
    if (parsed && m_state->validateOnParse && m_state->schemas) {
        if (auto violation = XdrValidator(*m_state->schemas).Validate(parsed)) {
            xmlFreeDoc(parsed);
            parsed = nullptr;
            error = std::move(*violation);
        }
    }
    if (!parsed) {
        error.url = url;
        LocateParseError(error, utf8, source);
        Fail(std::move(error));
        return false;
    }
    m_state->ReplaceTree(parsed);
    m_state->parseError = XmlParseError{};
    // Remembered from the input because the tree does not tell; Xml() passes it to the serializer.
    m_state->hasDeclaration = StartsWithDeclaration(utf8);
    return true;
}

// Goes through ReplaceTree, so handles into the previous tree stay valid. Settings, schemas and
// selection namespaces are left alone and apply to the next load.
void XmlDocument::Fail(XmlParseError error) {
    m_state->ReplaceTree(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    m_state->parseError = std::move(error);
    m_state->hasDeclaration = false;
}

bool XmlDocument::SetSelectionNamespaces(std::wstring_view declarations) {
    if (!IsXmlText(declarations))
        return false;
    // Parsed completely before anything is stored, so a refused text leaves the three related
    // fields unchanged and in step.
    auto parsed = ParseSelectionNamespaces(declarations);
    if (!parsed)
        return false;
    m_state->selectionNamespaceText = std::wstring(declarations);
    m_state->selectionNamespaces = std::move(*parsed);
    // Depends on the text, not on the map: a single space yields no prefixes but still counts as a
    // setting in force.
    m_state->hasSelectionNamespaces = !declarations.empty();
    return true;
}

std::wstring XmlDocument::SelectionNamespaces() const {
    return m_state->selectionNamespaceText;
}

XmlNode XmlDocument::Node() const {
    return XmlNode(m_state, reinterpret_cast<xmlNode*>(m_state->Doc()));
}

// An empty document has no root and yields an empty handle.
XmlNode XmlDocument::DocumentElement() const {
    xmlNode* root = xmlDocGetRootElement(m_state->Doc());
    return root ? XmlNode(m_state, root) : XmlNode();
}

// A prefix is looked up at the root element only. If the root declares p, "p:item" becomes a node
// named "item" in that namespace; if it does not, or there is no root, the node keeps the full
// name "p:item" and has no namespace.
XmlNode XmlDocument::CreateElement(std::wstring_view name) const {
    ValidateXmlName(name, true);
    const auto [prefix, local] = SplitQualifiedName(name);
    xmlNs* ns = nullptr;
    if (!prefix.empty()) {
        if (xmlNode* root = xmlDocGetRootElement(m_state->Doc())) {
            const std::string prefixText = ToXmlText(prefix);
            ns = xmlSearchNs(m_state->Doc(), root, XmlChars(prefixText));
        }
    }
    const std::string nameText = ToXmlText(ns ? std::wstring_view(local) : name);
    xmlNode* node = Checked(xmlNewDocNode(m_state->Doc(), ns, XmlChars(nameText), nullptr));
    m_state->AddDetached(node);
    return XmlNode(m_state, node);
}

XmlNode XmlDocument::CreateElementNs(std::wstring_view name, std::wstring_view namespaceUri) const {
    if (namespaceUri.empty()) {
        if (name.find(L':') != std::wstring_view::npos) {
            throw ComError(E_INVALIDARG, L"a prefixed name needs a namespace", L"XmlDocument");
        }
        return CreateElement(name);
    }
    ValidateXmlName(name, true);
    const auto [prefix, local] = SplitQualifiedName(name);
    ValidateNamespaceBinding(prefix, namespaceUri);
    const std::string localText = ToXmlText(local);
    const std::string prefixText = ToXmlText(prefix);
    const std::string uri = ToXmlText(namespaceUri);
    xmlNode* node = Checked(xmlNewDocNode(m_state->Doc(), nullptr, XmlChars(localText), nullptr));
    // Registered before the namespace is made, so that the state frees the node if the throw below
    // is reached.
    m_state->AddDetached(node);
    // "xml" is bound in every document and never declared.
    node->ns = prefix == L"xml"
                   ? xmlSearchNs(m_state->Doc(), node, XmlChars(prefixText))
                   : xmlNewNs(node, XmlChars(uri), prefix.empty() ? nullptr : XmlChars(prefixText));
    if (!node->ns)
        throw ComError(E_OUTOFMEMORY, L"out of memory", L"XmlDocument");
    return XmlNode(m_state, node);
}

XmlNode XmlDocument::CreateNode(XmlNodeType type, std::wstring_view name,
                                std::wstring_view namespaceUri) const {
    switch (type) {
    case XmlNodeType::Element:
        return CreateElementNs(name, namespaceUri);
    case XmlNodeType::Attribute:
        return CreateAttribute(name);
    case XmlNodeType::Text:
        // For text, CDATA and comments the name and namespace are ignored.
        return CreateTextNode({});
    case XmlNodeType::CData:
        return CreateCDataSection({});
    case XmlNodeType::Comment:
        return CreateComment({});
    case XmlNodeType::ProcessingInstruction:
        return CreateProcessingInstruction(name, {});
    default:
        throw ComError(E_INVALIDARG, L"this kind of node cannot be created", L"XmlDocument");
    }
}

// The qualified name is stored whole, prefix included, and no namespace is set at this point.
XmlNode XmlDocument::CreateAttribute(std::wstring_view name) const {
    ValidateXmlName(name, true);
    const std::string nameText = ToXmlText(name);
    xmlAttr* attribute =
        xmlNewDocProp(m_state->Doc(), XmlChars(nameText), reinterpret_cast<const xmlChar*>(""));
    xmlNode* node = Checked(reinterpret_cast<xmlNode*>(attribute));
    m_state->AddDetached(node);
    return XmlNode(m_state, node);
}

XmlNode XmlDocument::CreateTextNode(std::wstring_view text) const {
    ValidateXmlText(text);
    const std::string utf8 = ToXmlText(text);
    xmlNode* node = Checked(xmlNewDocText(m_state->Doc(), XmlChars(utf8)));
    m_state->AddDetached(node);
    return XmlNode(m_state, node);
}

XmlNode XmlDocument::CreateCDataSection(std::wstring_view text) const {
    ValidateXmlText(text);
    const std::string utf8 = ToXmlText(text);
    // The length is in UTF-8 bytes, not in characters: one accented letter can take two.
    xmlNode* node = Checked(xmlNewCDataBlock(m_state->Doc(), XmlChars(utf8), static_cast<int>(utf8.size())));
    m_state->AddDetached(node);
    return XmlNode(m_state, node);
}

XmlNode XmlDocument::CreateComment(std::wstring_view text) const {
    ValidateXmlText(text);
    const std::string utf8 = ToXmlText(text);
    xmlNode* node = Checked(xmlNewDocComment(m_state->Doc(), XmlChars(utf8)));
    m_state->AddDetached(node);
    return XmlNode(m_state, node);
}

XmlNode XmlDocument::CreateProcessingInstruction(std::wstring_view target, std::wstring_view data) const {
    ValidateXmlName(target, false);
    ValidateXmlText(data);
    // Targets spelled "xml" in any case are reserved for the declaration.
    if (EqualsIgnoringAsciiCase(target, L"xml"))
        throw ComError(E_INVALIDARG, L"The target 'xml' is reserved", L"XmlDocument");
    const std::string targetText = ToXmlText(target);
    const std::string dataText = ToXmlText(data);
    xmlNode* node = Checked(xmlNewDocPI(m_state->Doc(), XmlChars(targetText), XmlChars(dataText)));
    m_state->AddDetached(node);
    return XmlNode(m_state, node);
}

XmlNode XmlDocument::ImportNode(const XmlNode& node, bool deep) const {
    node.Require();
    switch (node.Type()) {
    case XmlNodeType::Attribute: {
        // An attribute is rebuilt from its name and text rather than copied, so the deep flag
        // makes no difference to it.
        XmlNode copy = CreateAttribute(node.Name());
        copy.SetNodeValue(node.Text());
        return copy;
    }
    case XmlNodeType::Document:
    case XmlNodeType::None:
        throw ComError(E_INVALIDARG, L"a document cannot be imported", L"XmlDocument");
    default: {
        // For xmlDocCopyNode, 1 copies the whole subtree and 2 only the element with its
        // attributes and namespaces. The copy is allocated for this document, so it does not
        // depend on the source's lifetime.
        xmlNode* copy = Checked(xmlDocCopyNode(node.m_node, m_state->Doc(), deep ? 1 : 2));
        m_state->AddDetached(copy);
        return XmlNode(m_state, copy);
    }
    }
}

std::wstring XmlDocument::Xml() const {
    return Utf8ToWide(XmlSerializer().Document(m_state->Doc(), m_state->hasDeclaration));
}

std::vector<std::wstring> XmlDocument::Namespaces() const {
    std::vector<std::wstring> uris;
    std::set<std::wstring> seen;
    // Starts at the document's children, so detached nodes and trees from earlier loads do not
    // contribute.
    CollectNamespaces(m_state->Doc()->children, uris, seen);
    return uris;
}
