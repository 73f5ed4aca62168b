#pragma once
// CLookupService: parameter and command names by id and ids by name (command
// names under the command number plus 30000). The first registration wins
// in each direction; names compare by code unit, case-sensitive.
// Every DTM of the process registers the same names, so a lookup starts from
// the names an earlier one registered (an immutable table shared by all) and
// only marks those it registers again; it stores only what the table lacks.
// Thread: the device model's; the shared table never changes, so lookups on
// other threads read it freely. Owner: CCommonServices.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DeviceModel/parameters/INameLookup.h"

class CLookupService : public INameLookup {
public:
    CLookupService();
    // Offers its names to the lookups created after it.
    ~CLookupService() override;
    CLookupService(const CLookupService&) = delete;
    CLookupService& operator=(const CLookupService&) = delete;

    // "No name for <id>" for an unregistered id.
    std::wstring GetNameForID(std::int32_t id) const override;
    std::int32_t GetIDForName(const std::wstring& name) const override;
    void AddName(std::int32_t id, const std::wstring& name) override;
    bool HasName(const std::wstring& name) const override { return FindName(name) != nullptr; }
    bool HasID(std::int32_t id) const override { return FindId(id) != nullptr; }

    // Each name with one id that names it back; what later lookups start from.
    struct NameTable {
        struct Entry {
            std::wstring name;
            std::int32_t id;
        };
        explicit NameTable(std::vector<Entry> registered);
        std::vector<Entry> entries;
        std::unordered_map<std::wstring_view, std::uint32_t> byName;
        std::unordered_map<std::int32_t, std::uint32_t> byId;
    };

private:
    // The registered id of a name, or null.
    const std::int32_t* FindName(const std::wstring& name) const;
    // The registered name of an id, or null.
    const std::wstring* FindId(std::int32_t id) const;
    // Marks the table's entry for the pair when neither name nor id is registered yet.
    bool MarkShared(std::int32_t id, const std::wstring& name);
    void Publish() const;

    std::shared_ptr<const NameTable> m_table;
    // The table's entries this lookup registered.
    std::vector<bool> m_marked;
    std::size_t m_markedCount = 0;
    // Registrations the marked entries do not answer. Each name is stored once,
    // as a key of m_idsByName, or in the table.
    std::unordered_map<std::wstring, std::int32_t> m_idsByName;
    std::unordered_map<std::int32_t, const std::wstring*> m_namesById;
};
