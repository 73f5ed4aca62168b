#pragma once
// The schema cache: XDR schemas compiled once and registered under their
// namespace (the system names them "x-schema:" plus the file name). A
// document given the cache validates, in a validating load, every element of
// a namespace that has a schema here; elements of other namespaces pass.
//
// Thread: any; the list is guarded by m_lock, compiled schemas are immutable
// and stay alive for every load that took them.
#include "platform/xml/XdrSchema.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class XmlSchemaCache {
public:
    // Compiles the XDR schema in the file and registers it under the
    // namespace, in place of a schema already registered there. Raises
    // ComError when the file cannot be read or is not a valid XDR schema;
    // the cache then stays as it was.
    void Add(std::wstring_view namespaceUri, const std::wstring& path);
    // The same from the schema's text.
    void AddText(std::wstring_view namespaceUri, std::wstring_view text);
    // Registers a schema compiled before (Get of this or another cache).
    void Put(std::wstring_view namespaceUri, std::shared_ptr<const XdrSchema> schema);
    void Remove(std::wstring_view namespaceUri);

    // Null when the namespace has no schema.
    std::shared_ptr<const XdrSchema> Get(std::wstring_view namespaceUri) const;
    std::size_t Length() const;
    // The namespace at an index, in the order of adding; "" out of range.
    std::wstring NamespaceUri(std::size_t index) const;
    // The schemas as they are now, for one validation.
    std::map<std::wstring, std::shared_ptr<const XdrSchema>> Snapshot() const;
    // Changes with every schema put or removed: a text found valid stays
    // valid while the generation is the same.
    std::uint64_t Generation() const;

private:
    void Register(std::wstring_view namespaceUri, const XmlDocument& document);

    mutable std::mutex m_lock;
    std::vector<std::pair<std::wstring, std::shared_ptr<const XdrSchema>>> m_schemas; // guarded by m_lock
    std::uint64_t m_generation = 0;                                                   // guarded by m_lock
};
