/*
 * Turns a libxml2 tree, or one node of it, into XML text by walking it recursively and appending
 * to one shared buffer. Document and Node clear that buffer, start the walk and move the finished
 * text out. Most of the work is in elements: the bindings of open ancestors sit on a stack that an
 * element extends and later cuts back, while a second list holds the prefixes the current element
 * has committed to. Together they decide whether a name needs a declaration, reuses a prefix or
 * gets a generated one.
 */
#include "platform/xml/XmlSerializer.h"

#include "platform/com/ComError.h"
#include "platform/xml/XmlEscape.h"

#include <cstring>

namespace {
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

std::string Chars(const xmlChar* text) {
    return text ? reinterpret_cast<const char*>(text) : "";
}
std::string PrefixOf(const xmlNs* ns) {
    return ns ? Chars(ns->prefix) : "";
}
// The namespace of a node; "" for none.
std::string UriOf(const xmlNs* ns) {
    return ns ? Chars(ns->href) : "";
}

std::string QualifiedName(const std::string& prefix, const xmlChar* name) {
    return prefix.empty() ? Chars(name) : prefix + ":" + Chars(name);
}

void AppendDeclaration(std::string& out, const std::string& prefix, const std::string& uri) {
    out += prefix.empty() ? " xmlns=\"" : " xmlns:" + prefix + "=\"";
    AppendEscapedXml(out, uri, XmlEscapeContext::Attribute);
    out += '"';
}

// A name in no namespace that still has a prefix (kept in the name, or on a
// declaration without URI) was never bound: no text loads into such a name.
void RequireDeclared(const xmlNs* ns, const xmlChar* name) {
    // A null namespace and an empty URI both count as none. With no namespace, the name "p:a"
    // therefore throws, while plain "a" passes.
    if (!UriOf(ns).empty())
        return;
    const bool prefixed =
        !PrefixOf(ns).empty() || (name && std::strchr(reinterpret_cast<const char*>(name), ':'));
    if (prefixed) {
        throw ComError(E_FAIL,
                       L"The name '" + FromXmlText(name) +
                           L"' has a prefix that is not declared where it stands",
                       L"XmlNode");
    }
}

// Writes text that must not contain a closing sequence, breaking it up.
void AppendGuarded(std::string& out, const std::string& text, const char* closing, const char* broken) {
    // Copies the text between hits and puts the replacement where each hit stood. For CDATA,
    // "a]]>b" becomes "a]]]]><![CDATA[>b": the first section holds "a]]", the second ">b", and
    // joined they give the old value.
    std::size_t start = 0;
    const std::size_t length = std::strlen(closing);
    for (std::size_t found; (found = text.find(closing, start)) != std::string::npos;
         start = found + length) {
        out.append(text, start, found - start);
        out += broken;
    }
    out.append(text, start, std::string::npos);
}

bool SameAttributeName(const xmlAttr* a, const xmlAttr* b) {
    // Compares URIs, not prefixes: "p:a" and "q:a" are one name when both prefixes stand for the
    // same URI.
    return std::strcmp(reinterpret_cast<const char*>(a->name), reinterpret_cast<const char*>(b->name)) == 0 &&
           UriOf(a->ns) == UriOf(b->ns);
}
} // namespace

std::string XmlSerializer::Document(xmlDoc* doc, bool withDeclaration) {
    m_out.clear();
    bool first = true;
    if (withDeclaration) {
        m_out += "<?xml version=\"1.0\"?>";
        first = false;
    }
    for (const xmlNode* child = doc->children; child; child = child->next) {
        // Other top-level nodes, such as a document type, are left out; the separator comes after
        // this test so that they leave no empty line.
        if (child->type != XML_ELEMENT_NODE && child->type != XML_COMMENT_NODE &&
            child->type != XML_PI_NODE) {
            continue;
        }
        if (!first)
            m_out += '\n';
        first = false;
        Write(child);
    }
    return std::move(m_out);
}

std::string XmlSerializer::Node(xmlNode* node) {
    m_out.clear();
    if (node->type == XML_DOCUMENT_NODE)
        return Document(reinterpret_cast<xmlDoc*>(node), false);
    if (node->type == XML_ATTRIBUTE_NODE) {
        const auto* attribute = reinterpret_cast<const xmlAttr*>(node);
        // Uses the attribute's own prefix and writes no declaration, as no element is open to hold
        // one; the space that WriteAttribute puts in front is then removed.
        WriteAttribute(attribute, attribute->ns ? PrefixOf(attribute->ns) : "");
        if (!m_out.empty() && m_out[0] == ' ')
            m_out.erase(0, 1);
    } else {
        Write(node);
    }
    return std::move(m_out);
}

std::string XmlSerializer::NamespaceDeclaration(const xmlNs* ns) {
    std::string out;
    AppendDeclaration(out, PrefixOf(ns), UriOf(ns));
    // Drops the space that AppendDeclaration puts in front. A null namespace gives xmlns="".
    return out.substr(1);
}

void XmlSerializer::Write(const xmlNode* node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
        WriteElement(node);
        break;
    case XML_TEXT_NODE:
        AppendEscapedXml(m_out, Chars(node->content), XmlEscapeContext::Text);
        break;
    case XML_CDATA_SECTION_NODE:
        m_out += "<![CDATA[";
        AppendGuarded(m_out, Chars(node->content), "]]>", "]]]]><![CDATA[>");
        m_out += "]]>";
        break;
    case XML_COMMENT_NODE:
        WriteComment(node);
        break;
    case XML_PI_NODE:
        m_out += "<?" + Chars(node->name);
        if (node->content && *node->content) {
            m_out += ' ';
            AppendGuarded(m_out, Chars(node->content), "?>", "? >");
        }
        m_out += "?>";
        break;
    default:
        break;
    }
}

void XmlSerializer::WriteComment(const xmlNode* node) {
    m_out += "<!--";
    char previous = '\0';
    // XML forbids "--" inside a comment and a hyphen right before its end. The test looks at the
    // source text, not at inserted blanks, so "a--b" becomes "a- -b" and "---" becomes "- - - ".
    for (const char c : Chars(node->content)) {
        if (c == '-' && previous == '-')
            m_out += ' ';
        m_out += c;
        previous = c;
    }
    if (previous == '-')
        m_out += ' ';
    m_out += "-->";
}

const std::string* XmlSerializer::Lookup(const std::string& prefix) const {
    // Searches from the innermost binding outwards, so a redeclared prefix hides the outer one.
    // The returned pointer goes stale once m_scope grows or shrinks.
    for (auto it = m_scope.rbegin(); it != m_scope.rend(); ++it) {
        if (it->first == prefix)
            return &it->second;
    }
    return nullptr;
}

bool XmlSerializer::IsClaimed(const std::string& prefix) const {
    for (const auto& claimed : m_claimed) {
        if (claimed == prefix)
            return true;
    }
    return false;
}

void XmlSerializer::Bind(const std::string& prefix, const std::string& uri) {
    // Claims the prefix even when no declaration is written, because a name on this element may
    // rely on its meaning and a later attribute must not rebind it.
    m_claimed.push_back(prefix);
    const std::string* bound = Lookup(prefix);
    // An unbound prefix with an empty URI already means no namespace. With the default namespace
    // bound to "u", the same call writes xmlns="" to undo it.
    if (bound ? *bound == uri : uri.empty())
        return;
    AppendDeclaration(m_out, prefix, uri);
    m_scope.emplace_back(prefix, uri);
}

std::string XmlSerializer::AttributePrefix(const xmlAttr* attribute) {
    RequireDeclared(attribute->ns, attribute->name);
    const std::string uri = UriOf(attribute->ns);
    if (uri.empty())
        return {};
    if (uri == kXmlNamespace)
        return "xml";
    const std::string prefix = PrefixOf(attribute->ns);
    // An empty prefix cannot serve an attribute that has a URI: the default namespace does not
    // apply to attributes.
    if (!prefix.empty()) {
        const std::string* bound = Lookup(prefix);
        if (bound && *bound == uri) {
            m_claimed.push_back(prefix);
            return prefix;
        }
        if (!IsClaimed(prefix)) {
            Bind(prefix, uri);
            return prefix;
        }
    }
    // The prefix is taken on this element: another prefix of the namespace.
    for (auto it = m_scope.rbegin(); it != m_scope.rend(); ++it) {
        // Lookup must agree, since an inner element may have bound the same prefix to another URI.
        if (!it->first.empty() && it->second == uri && *Lookup(it->first) == uri)
            return it->first;
    }
    for (int suffix = 0;; ++suffix) {
        std::string fresh = "ns" + std::to_string(suffix);
        if (!Lookup(fresh) && !IsClaimed(fresh)) {
            Bind(fresh, uri);
            return fresh;
        }
    }
}

void XmlSerializer::WriteElement(const xmlNode* node) {
    const std::size_t mark = m_scope.size();
    RequireDeclared(node->ns, node->name);
    const std::string prefix = PrefixOf(node->ns);
    const std::string uri = UriOf(node->ns);
    const std::string name = QualifiedName(prefix, node->name);
    m_out += '<' + name;
    // Children clear this list too, so it can be relied on only until the attribute prefixes are
    // settled.
    m_claimed.clear();
    for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
        const std::string declared = PrefixOf(ns);
        const std::string declaredUri = UriOf(ns);
        // The element's name wins over its declarations: if the name is in no namespace but
        // xmlns="u" is declared, the declaration is passed over and the Bind after the loop
        // settles the default. "xml" is bound without a declaration, and Namespaces 1.0 allows no
        // empty URI for a prefix.
        const bool contradictsName = declared == prefix && declaredUri != uri;
        if (contradictsName || declared == "xml" || (!declared.empty() && declaredUri.empty()))
            continue;
        Bind(declared, declaredUri);
    }
    if (uri != kXmlNamespace)
        Bind(prefix, uri);
    // Settling a prefix may write a declaration, so this pass covers all attributes before the
    // first one is written; the loop below reads the prefixes back in the same order.
    std::vector<std::string> attributePrefixes;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        for (const xmlAttr* earlier = node->properties; earlier != attribute; earlier = earlier->next) {
            if (SameAttributeName(earlier, attribute)) {
                throw ComError(E_FAIL,
                               L"The element '" + FromXmlText(node->name) + L"' has two attributes named '" +
                                   FromXmlText(attribute->name) + L"' in one namespace",
                               L"XmlNode");
            }
        }
        attributePrefixes.push_back(AttributePrefix(attribute));
    }
    std::size_t index = 0;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        WriteAttribute(attribute, attributePrefixes[index++]);
    }
    if (!node->children) {
        m_out += "/>";
    } else {
        m_out += '>';
        for (const xmlNode* child = node->children; child; child = child->next) {
            Write(child);
        }
        m_out += "</" + name + '>';
    }
    // Takes this element's bindings out of scope, so a sibling that needs the same prefix declares
    // it again.
    m_scope.resize(mark);
}

void XmlSerializer::WriteAttribute(const xmlAttr* attribute, const std::string& prefix) {
    m_out += ' ' + QualifiedName(prefix, attribute->name) + "=\"";
    for (const xmlNode* child = attribute->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE)
            AppendEscapedXml(m_out, Chars(child->content), XmlEscapeContext::Attribute);
    }
    m_out += '"';
}
