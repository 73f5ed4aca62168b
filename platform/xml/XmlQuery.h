#pragma once
// One query of the original default selection language on a node: the
// prefixes resolve through the document's selection namespaces when they are
// set, else through the declarations in scope at the node and then the first
// declaration of the prefix in the document. The query runs as XPath in
// libxml2 (XslPatternTranslator.h). "@*" never selects namespace
// declarations. Raises ComError for a query that cannot be parsed or names an
// unknown prefix.
#include "platform/xml/XmlNode.h"

#include <string>
#include <string_view>

class XmlQuery {
public:
    XmlQuery(const XmlNode& context, std::wstring_view query) : m_context(context), m_query(query) {}

    // The selected nodes in document order; with firstOnly at most one.
    XmlNodeList Select(bool firstOnly) const;

private:
    const XmlNode& m_context;
    std::wstring_view m_query;
};
