#pragma once
// Gives the process-wide XML loader a schema cache of small schemas written
// for a test, and gives back the cache it had when the scope ends.
#include "framework/foundation/XMLLoader.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace test {

class InstalledSchemas {
public:
    // Pairs of namespace ("x-schema:" and the file name) and XDR schema text.
    InstalledSchemas(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> schemas)
        : m_previous(GetXMLLoader().GetSchemaCache()) {
        auto cache = std::make_shared<XmlSchemaCache>();
        for (const auto& [namespaceUri, schema] : schemas)
            cache->AddText(namespaceUri, schema);
        GetXMLLoader().SetSchemaCache(cache);
    }
    ~InstalledSchemas() { GetXMLLoader().SetSchemaCache(m_previous); }
    InstalledSchemas(const InstalledSchemas&) = delete;
    InstalledSchemas& operator=(const InstalledSchemas&) = delete;

private:
    std::shared_ptr<XmlSchemaCache> m_previous;
};

} // namespace test
