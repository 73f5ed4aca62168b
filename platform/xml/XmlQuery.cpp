#include "platform/xml/XmlQuery.h"

#include "platform/com/ComError.h"
#include "platform/xml/XmlDocumentState.h"
#include "platform/xml/XslPatternTranslator.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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
    thread_local const std::unique_ptr<xmlXPathContext, XPathContextDeleter> t_context(
        xmlXPathNewContext(nullptr));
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

// A query translated and compiled, with the answers of the resolver it was
// translated with: the same text with the same unprefixed namespace and the
// same answers for its prefixes translates to the same XPath.
struct CompiledQuery {
    std::vector<std::pair<std::wstring, std::wstring>> resolved;
    std::vector<std::pair<std::string, std::string>> namespaces;
    std::unique_ptr<xmlXPathCompExpr, XPathCompiledDeleter> expression;
};

// The queries of one thread, so that no lock is taken: the system asks the
// same few hundred queries again and again, and their translation and
// compilation cost more than most evaluations. Cleared when full, so that
// queries built from changing values cannot make it grow.
class QueryCache {
public:
    using Key = std::pair<std::wstring, std::optional<std::wstring>>;
    using Resolver = XslPatternTranslator::Resolver;

    static QueryCache& ForThisThread() {
        thread_local QueryCache t_cache;
        return t_cache;
    }

    // The cached query when every prefix it resolved still resolves alike.
    const CompiledQuery* Find(const Key& key, const Resolver& resolve) const {
        const auto found = m_queries.find(key);
        if (found == m_queries.end())
            return nullptr;
        for (const auto& [prefix, uri] : found->second.resolved)
            if (resolve(prefix) != uri)
                return nullptr;
        return &found->second;
    }

    const CompiledQuery& Store(Key key, CompiledQuery query) {
        if (m_queries.size() >= kCapacity)
            m_queries.clear();
        return m_queries.insert_or_assign(std::move(key), std::move(query)).first->second;
    }

private:
    static constexpr std::size_t kCapacity = 1024;
    std::map<Key, CompiledQuery> m_queries;
};

// Translates and compiles the query; throws ComError as the translation does.
CompiledQuery Compile(std::wstring_view query, const QueryCache::Resolver& resolve,
                      const std::optional<std::wstring>& unprefixedNamespace, xmlXPathContext* context) {
    CompiledQuery compiled;
    const auto recordingResolve = [&](const std::wstring& prefix) {
        std::optional<std::wstring> uri = resolve(prefix);
        if (uri && std::find_if(compiled.resolved.begin(), compiled.resolved.end(), [&](const auto& entry) {
                       return entry.first == prefix;
                   }) == compiled.resolved.end())
            compiled.resolved.emplace_back(prefix, *uri);
        return uri;
    };
    XslPatternTranslator translator(recordingResolve, unprefixedNamespace);
    const std::string xpath = translator.Translate(query);
    compiled.namespaces = translator.Namespaces();
    compiled.expression.reset(xmlXPathCtxtCompile(context, XmlChars(xpath)));
    if (!compiled.expression)
        throw ComError(E_FAIL, L"The query \"" + std::wstring(query) + L"\" cannot be evaluated",
                       L"XmlQuery");
    return compiled;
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
    QueryCache::Key key(std::wstring(m_query),
                        state.InTree(contextNode) ? state.UnprefixedNamespace() : std::nullopt);
    // A node left from before a load answers from its own tree.
    xmlXPathContext* context = ThreadContext(contextNode);
    QueryCache& cache = QueryCache::ForThisThread();
    const CompiledQuery* compiled = cache.Find(key, resolve);
    if (!compiled) {
        CompiledQuery made = Compile(m_query, resolve, key.second, context);
        compiled = &cache.Store(std::move(key), std::move(made));
    }
    for (const auto& [prefix, uri] : compiled->namespaces) {
        xmlXPathRegisterNs(context, XmlChars(prefix), XmlChars(uri));
    }
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(
        xmlXPathCompiledEval(compiled->expression.get(), context));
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
