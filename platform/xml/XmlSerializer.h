#pragma once
// Internal to the XML layer: writes a libxml2 tree as text. The output is
// stable (no indentation; top-level nodes separated by one line feed),
// namespace-well-formed (a declaration is added wherever a name needs one that
// is not in scope; a repeated identical declaration is left out) and escapes
// every value (& < > " ' in attributes, & < > in text). Characters that XML
// cannot carry are written as U+FFFD.
#include "platform/xml/XmlLibrary.h"

#include <string>
#include <utility>
#include <vector>

class XmlSerializer {
public:
    std::string Document(xmlDoc* doc, bool withDeclaration);
    std::string Node(xmlNode* node);
    static std::string NamespaceDeclaration(const xmlNs* ns);

private:
    void Write(const xmlNode* node);
    void WriteElement(const xmlNode* node);
    void WriteAttribute(const xmlAttr* attribute);
    void Bind(const xmlNs* ns);
    const std::string* Lookup(const std::string& prefix) const;
    void Escape(const xmlChar* text, bool attribute);

    std::string m_out;
    // The namespace bindings in scope while writing: prefix ("" for the
    // default namespace) and URI.
    std::vector<std::pair<std::string, std::string>> m_scope;
};
