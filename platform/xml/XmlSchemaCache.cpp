/*
 * Turns schema texts into compiled schemas and keeps them in a list with one entry per namespace.
 * Adding loads and compiles without holding m_lock; only Put and Remove change the list, under the
 * lock. Readers receive shared pointers, so a schema replaced or removed meanwhile lives on for
 * whoever holds it.
 */
#include "platform/xml/XmlSchemaCache.h"

#include "platform/com/ComError.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>

namespace {
XmlDocument SchemaDocument() {
    XmlDocument document;
    document.SetValidateOnParse(false);
    return document;
}

[[noreturn]] void Unreadable(const XmlParseError& error, std::wstring_view origin) {
    throw ComError(E_FAIL, L"The schema " + std::wstring(origin) + L" cannot be read: " + error.reason,
                   L"XmlSchemaCache");
}
} // namespace

void XmlSchemaCache::Add(std::wstring_view namespaceUri, const std::wstring& path) {
    XmlDocument document = SchemaDocument();
    if (!document.Load(path))
        Unreadable(document.ParseError(), path);
    Register(namespaceUri, document);
}

void XmlSchemaCache::AddText(std::wstring_view namespaceUri, std::wstring_view text) {
    XmlDocument document = SchemaDocument();
    if (!document.LoadXml(text))
        Unreadable(document.ParseError(), namespaceUri);
    Register(namespaceUri, document);
}

void XmlSchemaCache::Register(std::wstring_view namespaceUri, const XmlDocument& document) {
    // Compile finishes before Put runs, so an exception from it leaves list and generation
    // untouched.
    Put(namespaceUri, XdrSchema::Compile(document, std::wstring(namespaceUri)));
}

void XmlSchemaCache::Put(std::wstring_view namespaceUri, std::shared_ptr<const XdrSchema> schema) {
    std::lock_guard guard(m_lock);
    ++m_generation;
    const auto found = std::find_if(m_schemas.begin(), m_schemas.end(),
                                    [&](const auto& entry) { return entry.first == namespaceUri; });
    if (found != m_schemas.end()) {
        // Replacing keeps the entry's index: after adding A, B and A again, Length is 2 and
        // NamespaceUri(0) is still A.
        found->second = std::move(schema);
    } else {
        m_schemas.emplace_back(std::wstring(namespaceUri), std::move(schema));
    }
}

void XmlSchemaCache::Remove(std::wstring_view namespaceUri) {
    std::lock_guard guard(m_lock);
    // Counts up even when nothing matches, which costs a caller at most a needless revalidation.
    ++m_generation;
    std::erase_if(m_schemas, [&](const auto& entry) { return entry.first == namespaceUri; });
}

// Generation and Snapshot lock separately. Read the generation first: a change in between then
// leaves an outdated number, not a new number paired with old schemas.
std::uint64_t XmlSchemaCache::Generation() const {
    std::lock_guard guard(m_lock);
    return m_generation;
}

std::shared_ptr<const XdrSchema> XmlSchemaCache::Get(std::wstring_view namespaceUri) const {
    std::lock_guard guard(m_lock);
    for (const auto& [uri, schema] : m_schemas) {
        if (uri == namespaceUri)
            return schema;
    }
    return nullptr;
}

std::size_t XmlSchemaCache::Length() const {
    std::lock_guard guard(m_lock);
    return m_schemas.size();
}

std::wstring XmlSchemaCache::NamespaceUri(std::size_t index) const {
    std::lock_guard guard(m_lock);
    return index < m_schemas.size() ? m_schemas[index].first : std::wstring();
}

std::map<std::wstring, std::shared_ptr<const XdrSchema>> XmlSchemaCache::Snapshot() const {
    std::lock_guard guard(m_lock);
    // The map is sorted by namespace, not by order of adding; no entry is lost, as Put keeps
    // namespaces unique.
    return {m_schemas.begin(), m_schemas.end()};
}
