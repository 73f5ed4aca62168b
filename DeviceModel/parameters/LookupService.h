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
#include <utility>
#include <vector>

#include "DeviceModel/parameters/INameLookup.h"
#include "platform/system/Mutex.h"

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

    // Names one fill registered, in their order, for other lookups to
    // register as that fill did. The block keeps where its names stand in the
    // shared table it last met, so that a lookup starting from that table
    // marks them without looking each up. Thread: any; the places are
    // replaced whole under the block's lock.
    class NameBlock {
    public:
        void Add(std::int32_t id, const std::wstring& name) { m_names.emplace_back(id, name); }
        const std::vector<std::pair<std::int32_t, std::wstring>>& Names() const { return m_names; }

    private:
        friend class CLookupService;
        struct Places;
        std::vector<std::pair<std::int32_t, std::wstring>> m_names;
        mutable Mutex m_lock;
        mutable std::shared_ptr<const Places> m_places ZELMAR_GUARDED_BY(m_lock);
    };
    // AddName for each name of the block, in order.
    void AddNames(const NameBlock& block);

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
    // Where the block's names stand in this lookup's shared table.
    std::shared_ptr<const NameBlock::Places> PlacesOf(const NameBlock& block) const;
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
