#include "platform/xml/XmlQuery.h"

#include "platform/com/ComError.h"
#include "platform/xml/XmlDocumentState.h"
#include "platform/xml/XslPatternTranslator.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>

namespace {
// Errors are reported through ComError; libxml2 must not print them.
void IgnoreXPathError(void*, xmlErrorPtr) {}

struct XPathContextDeleter {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathCompiledDeleter {
    void operator()(xmlXPathCompExpr* expression) const { xmlXPathFreeCompExpr(expression); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

// One evaluation context per thread, set up for each query: making one
// registers every XPath function anew, which cost more than most queries.
// Evaluation calls nothing of ours, so no query runs inside another.
xmlXPathContext* ThreadContext(xmlNode* contextNode) {
    thread_local const std::unique_ptr<xmlXPathContext, XPathContextDeleter> t_context(xmlXPathNewContext(nullptr));
    xmlXPathContext* context = t_context.get();
    if (!context)
        throw ComError(E_OUTOFMEMORY, L"out of memory", L"XmlQuery");
    xmlXPathRegisteredNsCleanup(context);
    context->doc = contextNode->doc;
    context->node = contextNode;
    context->contextSize = -1;
    context->proximityPosition = -1;
    context->error = IgnoreXPathError;
    return context;
}

bool IsSelectable(const xmlNode* node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_DOCUMENT_NODE:
        return true;
    default:
        return false;
    }
}
} // namespace

XmlNodeList XmlQuery::Select(bool firstOnly) const {
    XmlDocumentState& state = *m_context.m_document;
    xmlNode* contextNode = m_context.m_node;
    const auto resolve = [&](const std::wstring& prefix) -> std::optional<std::wstring> {
        if (prefix == L"xml")
            return std::wstring(kXmlNamespaceUri);
        if (state.hasSelectionNamespaces) {
            const auto found = state.selectionNamespaces.find(prefix);
            if (found == state.selectionNamespaces.end())
                return std::nullopt;
            return found->second;
        }
        xmlNode* scope = contextNode->type == XML_ATTRIBUTE_NODE ? contextNode->parent : contextNode;
        if (scope && scope->type == XML_ELEMENT_NODE) {
            const std::string prefixText = ToXmlText(prefix);
            if (xmlNs* ns = xmlSearchNs(scope->doc, scope, XmlChars(prefixText)))
                return FromXmlText(ns->href);
        }
        const auto& declared = state.DocumentPrefixes();
        const auto found = declared.find(prefix);
        if (found == declared.end())
            return std::nullopt;
        return found->second;
    };
    // The plain name test holds for the tree only: elsewhere, names without
    // prefix may be in any namespace.
    XslPatternTranslator translator(resolve,
                                    state.InTree(contextNode) ? state.UnprefixedNamespace() : std::nullopt);
    const std::string xpath = translator.Translate(m_query);

    // A node left from before a load answers from its own tree.
    xmlXPathContext* context = ThreadContext(contextNode);
    for (const auto& [prefix, uri] : translator.Namespaces()) {
        xmlXPathRegisterNs(context, XmlChars(prefix), XmlChars(uri));
    }
    std::unique_ptr<xmlXPathCompExpr, XPathCompiledDeleter> compiled(
        xmlXPathCtxtCompile(context, XmlChars(xpath)));
    if (!compiled) {
        throw ComError(E_FAIL, L"The query \"" + std::wstring(m_query) + L"\" cannot be evaluated",
                       L"XmlQuery");
    }
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(
        xmlXPathCompiledEval(compiled.get(), context));
    if (!result || result->type != XPATH_NODESET) {
        throw ComError(E_FAIL, L"The query \"" + std::wstring(m_query) + L"\" does not select nodes",
                       L"XmlQuery");
    }
    std::vector<XmlNode> nodes;
    if (const xmlNodeSet* set = result->nodesetval) {
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNode* node = set->nodeTab[i];
            if (!IsSelectable(node))
                continue;
            nodes.push_back(XmlNode(m_context.m_document, node));
            if (firstOnly)
                break;
        }
    }
    return XmlNodeList(std::move(nodes));
}
