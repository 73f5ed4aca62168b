#include "platform/xml/XmlSerializer.h"

#include <cstring>

namespace {
std::string PrefixOf(const xmlNs* ns) {
    return ns && ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "";
}
std::string Chars(const xmlChar* text) {
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::string QualifiedName(const xmlNs* ns, const xmlChar* name) {
    const std::string prefix = PrefixOf(ns);
    return prefix.empty() ? Chars(name) : prefix + ":" + Chars(name);
}

void AppendDeclaration(std::string& out, const std::string& prefix, const std::string& uri) {
    out += prefix.empty() ? " xmlns=\"" : " xmlns:" + prefix + "=\"";
    for (char c : uri) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    out += '"';
}

// Writes text that must not contain a closing sequence, breaking it up.
void AppendGuarded(std::string& out, const std::string& text, const char* closing, const char* broken) {
    std::size_t start = 0;
    const std::size_t length = std::strlen(closing);
    for (std::size_t found; (found = text.find(closing, start)) != std::string::npos;
         start = found + length) {
        out.append(text, start, found - start);
        out += broken;
    }
    out.append(text, start, std::string::npos);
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
        WriteAttribute(reinterpret_cast<const xmlAttr*>(node));
        if (!m_out.empty() && m_out[0] == ' ')
            m_out.erase(0, 1);
    } else {
        Write(node);
    }
    return std::move(m_out);
}

std::string XmlSerializer::NamespaceDeclaration(const xmlNs* ns) {
    std::string out;
    AppendDeclaration(out, PrefixOf(ns), Chars(ns->href));
    return out.substr(1);
}

void XmlSerializer::Write(const xmlNode* node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
        WriteElement(node);
        break;
    case XML_TEXT_NODE:
        Escape(node->content, false);
        break;
    case XML_CDATA_SECTION_NODE:
        m_out += "<![CDATA[";
        AppendGuarded(m_out, Chars(node->content), "]]>", "]]]]><![CDATA[>");
        m_out += "]]>";
        break;
    case XML_COMMENT_NODE: {
        m_out += "<!--";
        std::string text = Chars(node->content);
        AppendGuarded(m_out, text, "--", "- -");
        if (!text.empty() && text.back() == '-')
            m_out += ' ';
        m_out += "-->";
        break;
    }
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

const std::string* XmlSerializer::Lookup(const std::string& prefix) const {
    for (auto it = m_scope.rbegin(); it != m_scope.rend(); ++it) {
        if (it->first == prefix)
            return &it->second;
    }
    return nullptr;
}

void XmlSerializer::Bind(const xmlNs* ns) {
    const std::string prefix = PrefixOf(ns);
    const std::string uri = Chars(ns->href);
    if (prefix == "xml")
        return;
    const std::string* bound = Lookup(prefix);
    if (bound ? *bound == uri : uri.empty())
        return;
    AppendDeclaration(m_out, prefix, uri);
    m_scope.emplace_back(prefix, uri);
}

void XmlSerializer::WriteElement(const xmlNode* node) {
    const std::size_t mark = m_scope.size();
    const std::string name = QualifiedName(node->ns, node->name);
    m_out += '<' + name;
    for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
        Bind(ns);
    }
    if (node->ns)
        Bind(node->ns);
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (attribute->ns && attribute->ns->prefix)
            Bind(attribute->ns);
    }
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        WriteAttribute(attribute);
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
    m_scope.resize(mark);
}

void XmlSerializer::WriteAttribute(const xmlAttr* attribute) {
    const xmlNs* ns = attribute->ns && attribute->ns->prefix ? attribute->ns : nullptr;
    m_out += ' ' + QualifiedName(ns, attribute->name) + "=\"";
    for (const xmlNode* child = attribute->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE)
            Escape(child->content, true);
    }
    m_out += '"';
}

void XmlSerializer::Escape(const xmlChar* text, bool attribute) {
    if (!text)
        return;
    for (const xmlChar* p = text; *p; ++p) {
        const char c = static_cast<char>(*p);
        switch (c) {
        case '&':
            m_out += "&amp;";
            continue;
        case '<':
            m_out += "&lt;";
            continue;
        case '>':
            m_out += "&gt;";
            continue;
        case '\r':
            m_out += "&#13;";
            continue;
        default:
            break;
        }
        if (attribute) {
            switch (c) {
            case '"':
                m_out += "&quot;";
                continue;
            case '\'':
                m_out += "&apos;";
                continue;
            case '\t':
                m_out += "&#9;";
                continue;
            case '\n':
                m_out += "&#10;";
                continue;
            default:
                break;
            }
        }
        if (*p < 0x20 && c != '\t' && c != '\n') {
            m_out += "\xEF\xBF\xBD";
            continue;
        }
        m_out += c;
    }
}
