/*
 * Maps names to ids and back, sharing one immutable table between successive lookups of the
 * process. A lookup takes the current table when constructed, and each registration then either
 * marks a matching table entry or goes into the lookup's own maps. Searches try the marked entries
 * first and the own maps second. On destruction, a lookup that stored names itself builds a new
 * table, which replaces the shared one only if it is larger.
 */
#include "DeviceModel/parameters/LookupService.h"

#include "framework/foundation/BaseException.h"
#include "platform/system/Mutex.h"
#include "platform/system/SafeFormat.h"

#include <cstdint>
#include <new>

namespace {
// Room for a transmitter's parameters, commands, methods and menu items without rehashing.
constexpr std::size_t kExpectedNames = 512;

// The mutex guards only the pointer. The table behind it is const, so whoever holds a copy of the
// pointer reads it without the lock.
struct SharedTable {
    Mutex mutex;
    std::shared_ptr<const CLookupService::NameTable> table ZELMAR_GUARDED_BY(mutex);
};

SharedTable& Process() {
    static SharedTable shared;
    return shared;
}
} // namespace

// The keys of byName are views into the strings of entries, so entries must be filled first and
// must not change afterwards.
CLookupService::NameTable::NameTable(std::vector<Entry> registered) : entries(std::move(registered)) {
    byName.reserve(entries.size());
    byId.reserve(entries.size());
    for (std::uint32_t index = 0; index < entries.size(); ++index) {
        byName.emplace(entries[index].name, index);
        byId.emplace(entries[index].id, index);
    }
}

CLookupService::CLookupService() {
    {
        SharedTable& shared = Process();
        MutexLock lock(shared.mutex);
        // This reference keeps the table alive for this lookup even after another lookup has
        // replaced the shared one.
        m_table = shared.table;
    }
    if (m_table) {
        // All marks start false: a table entry counts as registered here only once this lookup has
        // added it.
        m_marked.resize(m_table->entries.size());
    } else {
        m_idsByName.reserve(kExpectedNames);
        m_namesById.reserve(kExpectedNames);
    }
}

CLookupService::~CLookupService() {
    // A lookup that had to store more than it found in the table offers a better one.
    if (m_idsByName.size() > m_markedCount) {
        // An exception leaving a destructor would end the process, so running out of memory is
        // absorbed here.
        try {
            Publish();
        } catch (const std::bad_alloc&) {
            // Later lookups keep the table they have; they answer the same without it.
        }
    }
}

void CLookupService::Publish() const {
    SharedTable& shared = Process();
    {
        MutexLock lock(shared.mutex);
        // The sum is an upper limit for the new table, as names may still be dropped below. If
        // even that is no larger, building is pointless.
        if (shared.table && shared.table->entries.size() >= m_markedCount + m_idsByName.size()) {
            return;
        }
    }
    std::vector<NameTable::Entry> registered;
    registered.reserve(m_markedCount + m_idsByName.size());
    for (std::size_t index = 0; index < m_marked.size(); ++index) {
        if (m_marked[index]) {
            registered.push_back(m_table->entries[index]);
        }
    }
    for (const auto& [name, id] : m_idsByName) {
        // Keeps only names that their id names back. With "A" and "B" both registered under 7, the
        // id points to the key "A", so "B" is left out. This keeps the table's ids unique, which
        // MarkShared relies on. Comparing addresses suffices because m_namesById holds pointers to
        // these very keys.
        const auto back = m_namesById.find(id);
        if (back != m_namesById.end() && back->second == &name) {
            registered.push_back({name, id});
        }
    }
    auto table = std::make_shared<const NameTable>(std::move(registered));
    MutexLock lock(shared.mutex);
    // The lock was released while the table was built, so another lookup may have published a
    // larger one meanwhile; the size is compared again.
    if (!shared.table || shared.table->entries.size() < table->entries.size()) {
        shared.table = std::move(table);
    }
}

const std::int32_t* CLookupService::FindName(const std::wstring& name) const {
    if (m_table) {
        const auto shared = m_table->byName.find(name);
        // An unmarked entry is one this lookup has not registered, so it must not answer.
        if (shared != m_table->byName.end() && m_marked[shared->second]) {
            return &m_table->entries[shared->second].id;
        }
    }
    const auto found = m_idsByName.find(name);
    return found == m_idsByName.end() ? nullptr : &found->second;
}

const std::wstring* CLookupService::FindId(std::int32_t id) const {
    if (m_table) {
        const auto shared = m_table->byId.find(id);
        if (shared != m_table->byId.end() && m_marked[shared->second]) {
            return &m_table->entries[shared->second].name;
        }
    }
    const auto found = m_namesById.find(id);
    return found == m_namesById.end() ? nullptr : found->second;
}

std::wstring CLookupService::GetNameForID(std::int32_t id) const {
    const std::wstring* name = FindId(id);
    return name == nullptr ? SafeFormat(L"No name for %d", id) : *name;
}

std::int32_t CLookupService::GetIDForName(const std::wstring& name) const {
    const std::int32_t* id = FindName(name);
    if (id == nullptr) {
        throw CBaseException(FormatLocation(L"CLookupService::GetIDForName", "LookupService", __LINE__),
                             SafeFormat(L"no id for name %s found", name), L"");
    }
    return *id;
}

bool CLookupService::MarkShared(std::int32_t id, const std::wstring& name) {
    if (!m_table) {
        return false;
    }
    // A pair that differs from the table is refused and left to AddName: with "A" under 7 in the
    // table, registering "A" under 8 is stored in the own maps.
    const auto shared = m_table->byName.find(name);
    if (shared == m_table->byName.end() || m_table->entries[shared->second].id != id ||
        m_marked[shared->second] || m_idsByName.contains(name) || m_namesById.contains(id)) {
        return false;
    }
    // The table's ids are unique, so no other marked entry holds this id.
    m_marked[shared->second] = true;
    ++m_markedCount;
    return true;
}

struct CLookupService::NameBlock::Places {
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::shared_ptr<const NameTable> table;
    // Per name of the block: its entry in the table when that entry has its id, else kNone.
    std::vector<std::uint32_t> entries;
};

// Needs a table, which AddNames checks before calling. The kept places hold a reference to their
// table, so its address cannot be reused by a newer one while they are compared. The lock is not
// held during the search; two threads may both compute, and the later result stays in the block.
std::shared_ptr<const CLookupService::NameBlock::Places>
CLookupService::PlacesOf(const NameBlock& block) const {
    {
        MutexLock lock(block.m_lock);
        if (block.m_places && block.m_places->table == m_table)
            return block.m_places;
    }
    auto places = std::make_shared<NameBlock::Places>();
    places->table = m_table;
    places->entries.reserve(block.m_names.size());
    for (const auto& [id, name] : block.m_names) {
        const auto shared = m_table->byName.find(name);
        const bool same = shared != m_table->byName.end() && m_table->entries[shared->second].id == id;
        places->entries.push_back(same ? shared->second : NameBlock::Places::kNone);
    }
    MutexLock lock(block.m_lock);
    block.m_places = places;
    return places;
}

void CLookupService::AddNames(const NameBlock& block) {
    const std::shared_ptr<const NameBlock::Places> places = m_table ? PlacesOf(block) : nullptr;
    for (std::size_t index = 0; index < block.m_names.size(); ++index) {
        const auto& [id, name] = block.m_names[index];
        // What MarkShared finds, without the look-up: while this lookup stored
        // nothing of its own, an unmarked entry with the id is the name's.
        const std::uint32_t entry = places ? places->entries[index] : NameBlock::Places::kNone;
        // Once anything is stored in the own maps, a free entry no longer proves that its name and
        // id are free, so the remaining names take the full path through AddName.
        if (entry != NameBlock::Places::kNone && !m_marked[entry] && m_idsByName.empty() &&
            m_namesById.empty()) {
            m_marked[entry] = true;
            ++m_markedCount;
            continue;
        }
        AddName(id, name);
    }
}

// The two directions are settled separately. Without a table, adding (7, "A"), (7, "B") and (8,
// "A") leaves "A" and "B" both giving 7, while 7 and 8 both give "A".
void CLookupService::AddName(std::int32_t id, const std::wstring& name) {
    if (MarkShared(id, name)) {
        return;
    }
    const std::wstring* stored = nullptr;
    if (m_table) {
        const auto shared = m_table->byName.find(name);
        if (shared != m_table->byName.end() && m_marked[shared->second]) {
            stored = &m_table->entries[shared->second].name;
        }
    }
    if (stored == nullptr) {
        // For a name already present, try_emplace keeps its first id and returns the existing key.
        // The key's address stays valid when the map rehashes, and nothing is erased, so
        // m_namesById may point to it.
        stored = &m_idsByName.try_emplace(name, id).first->first;
    }
    if (FindId(id) == nullptr) {
        m_namesById.emplace(id, stored);
    }
}
