#pragma once
// Internal to the XML layer: writes a libxml2 tree as text that loads again
// into the same tree. The output is stable (no indentation; top-level nodes
// separated by one line feed) and escapes every value (XmlEscape.h).
//
// Namespaces: a declaration is added wherever a name needs one that is not
// in scope (xmlns="" for an element in no namespace below a default
// namespace); a repeated identical declaration is left out, and so is a
// declaration that contradicts the element's own name. An attribute whose
// prefix is taken on its element by another namespace is written with a
// prefix in scope for its namespace, or a fresh one. A name whose prefix is
// bound nowhere, or two attributes of one name and namespace, have no text
// that loads: writing them raises ComError(E_FAIL).
//
// Comments and processing instructions are written so that they load: a
// space goes between two hyphens of a comment and after a final one, and
// between "?" and ">" in an instruction; "]]>" in CDATA splits the section.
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
    void WriteAttribute(const xmlAttr* attribute, const std::string& prefix);
    void WriteComment(const xmlNode* node);
    // Makes the prefix stand for the URI on the element being written.
    void Bind(const std::string& prefix, const std::string& uri);
    std::string AttributePrefix(const xmlAttr* attribute);
    const std::string* Lookup(const std::string& prefix) const;
    bool IsClaimed(const std::string& prefix) const;

    std::string m_out;
    // The namespace bindings in scope while writing: prefix ("" for the
    // default namespace) and URI.
    std::vector<std::pair<std::string, std::string>> m_scope;
    // The prefixes that the element being written has bound for itself.
    std::vector<std::string> m_claimed;
};
