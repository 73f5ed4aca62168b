/*
 * Serves the registry calls from a tree of keys and values that RegistryStore holds. A handle
 * leads to a path and access rights in OpenKeyTable, never to a node: Resolve turns handle and
 * sub-key into a full path, and the node is looked up anew inside RegistryStore's Read or Modify.
 * A change is handed to Modify as a function, together with a tree of what it adds. RegCloseKey
 * and RegFlushKey flush the store; setting or deleting through a root key flushes at once unless a
 * write batch is active.
 */
#include "platform/system/Registry.h"

#include "platform/system/DebugOutput.h"
#include "platform/system/Paths.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/RegistryWriteBatch.h"
#include "platform/system/TextConversion.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {
using KeyPath = std::vector<std::wstring>; // the root's name first

// How deeply keys nest, the root counted. A deeper tree could not be copied,
// written or freed without as deep a recursion, and the file could not hold it.
constexpr std::size_t kMaxKeyDepth = 512;

// Pairs a predefined handle with the name that stands first in every path below it and names the
// matching top node of the tree.
struct RootKey {
    HKEY handle;
    const wchar_t* name;
};
const RootKey kRootKeys[] = {
    {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"},
};

// What a handle stands for: the full path from the root's name down, and the rights asked for when
// it was opened. Later calls test these rights, not those of the handle it was opened through.
struct OpenKey {
    KeyPath path;
    REGSAM access;
};

// The keys handed out by RegCreateKeyEx and RegOpenKeyEx. A handle names a
// path, so a key deleted meanwhile is reported as such instead of being used.
// Thread: any; m_mutex guards the table.
class OpenKeyTable {
public:
    static OpenKeyTable& Instance() {
        static OpenKeyTable table;
        return table;
    }

    HKEY Add(KeyPath path, REGSAM access) {
        std::lock_guard lock(m_mutex);
        // Numbers start at 1 and are not reused after a close, so a stale handle is not found
        // instead of reaching a key opened later.
        const std::uintptr_t id = ++m_lastId;
        m_keys.emplace(id, OpenKey{std::move(path), access});
        return reinterpret_cast<HKEY>(id);
    }

    std::optional<OpenKey> Find(HKEY key) {
        // Root handles are answered from the constant table with full access, without the lock and
        // without an entry in m_keys.
        for (const auto& root : kRootKeys) {
            if (root.handle == key)
                return OpenKey{{root.name}, KEY_ALL_ACCESS};
        }
        std::lock_guard lock(m_mutex);
        const auto found = m_keys.find(reinterpret_cast<std::uintptr_t>(key));
        if (found == m_keys.end())
            return std::nullopt;
        // Returns a copy, so the caller can go on using it after the lock is gone, even if another
        // thread closes the handle.
        return found->second;
    }

    bool Remove(HKEY key) {
        std::lock_guard lock(m_mutex);
        return m_keys.erase(reinterpret_cast<std::uintptr_t>(key)) == 1;
    }

private:
    std::mutex m_mutex;
    std::uintptr_t m_lastId = 0;
    std::map<std::uintptr_t, OpenKey> m_keys;
};

// A sub-key below an open key: its path, the access of the open key and how
// many names of the path the open key itself covers.
struct ResolvedKey {
    KeyPath path;
    REGSAM access = 0;
    // It is 1 for a root handle and also for a handle got by opening a root with an empty sub-key,
    // so "openedDepth > 1" tells keys below a root from the roots themselves.
    std::size_t openedDepth = 0;

    // A handle other than a root that no longer names a key has been deleted meanwhile.
    LSTATUS MissingKeyStatus() const { return openedDepth > 1 ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND; }
};

// Works on the handle table and the text alone and does not look at the tree; whether the key
// exists is for the caller to find out under the store's lock.
LSTATUS Resolve(HKEY key, LPCOLESTR subKey, ResolvedKey& result) {
    const auto parent = OpenKeyTable::Instance().Find(key);
    if (!parent)
        return ERROR_INVALID_HANDLE;
    result.path = parent->path;
    result.access = parent->access;
    result.openedDepth = parent->path.size();
    const std::wstring_view text = subKey ? std::wstring_view(subKey) : std::wstring_view();
    std::size_t start = 0;
    // Empty segments are skipped, so leading, doubled and trailing backslashes do not matter. For
    // "Soft\App" the first round takes characters 0 to 3, start moves to 5, the second takes
    // "App", and start becomes 9, past the size of 8, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(L'\\', start);
        if (end == std::wstring_view::npos)
            end = text.size();
        if (end > start)
            result.path.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// The root keys always exist, also in a registry that has no entry below them yet.
const RegistryNode* FindNode(const RegistryNode& root, const KeyPath& path) {
    static const RegistryNode kEmptyRoot;
    const RegistryNode* node = &root;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const RegistryNode* child = node->FindChild(path[i]);
        if (!child && i == 0 && path.size() == 1)
            return &kEmptyRoot;
        if (!child)
            return nullptr;
        node = child;
    }
    return node;
}

RegistryNode* FindNode(RegistryNode& root, const KeyPath& path) {
    // Adding the missing root entry first keeps the lookup below from returning the static
    // kEmptyRoot, which is const and shared and must not be written through the cast. The entry
    // stays even if the rest of the path is not found.
    if (!path.empty() && !root.FindChild(path.front()))
        root.children.emplace_back().name = path.front();
    return const_cast<RegistryNode*>(FindNode(static_cast<const RegistryNode&>(root), path));
}

bool NamesAreStorable(const KeyPath& path) {
    for (const auto& name : path) {
        if (!IsStorableText(name))
            return false;
    }
    return true;
}

// The keys of the path, and the value if any, as a tree of their own: what a
// change adds to the file.
RegistryNode Footprint(const KeyPath& path, const RegistryValue* value = nullptr) {
    RegistryNode root;
    RegistryNode* node = &root;
    // Each name becomes the single child of the one before it, so the path {HKEY_CURRENT_USER, A}
    // gives root, HKEY_CURRENT_USER and A, with the value placed in A.
    for (const auto& name : path) {
        node = &node->children.emplace_back();
        node->name = name;
    }
    if (value)
        node->values.push_back(*value);
    return root;
}

// A change made through a root key is written at once, as no close of a key
// will follow it; a change through an opened key waits for its close.
LSTATUS Written(LSTATUS status, const ResolvedKey& target) {
    // A failed change is not flushed and keeps its own status. After a good one the caller gets
    // the result of the flush, so an error here can also mean that the change was made but not
    // written.
    if (status != ERROR_SUCCESS || target.openedDepth > 1 || RegistryWriteBatch::Active())
        return status;
    return RegistryStore::Instance().Flush();
}

// Runs `read` on the node of an open key, under the store's read lock.
template <class NodeReader> LSTATUS ReadOpenKey(HKEY key, const NodeReader& read) {
    ResolvedKey target;
    if (const LSTATUS status = Resolve(key, nullptr, target); status != ERROR_SUCCESS)
        return status;
    // The node is valid only while the lock is held, so `read` has to copy out what it needs and
    // must not keep the pointer.
    return RegistryStore::Instance().Read([&](const RegistryNode& root) -> LSTATUS {
        const RegistryNode* node = FindNode(root, target.path);
        return node ? read(*node) : target.MissingKeyStatus();
    });
}

// Hands a value out by the registry's size protocol. Without a buffer it only reports the size,
// and with neither buffer nor size it merely confirms that the value exists. With a buffer that is
// too small it reports the size needed and copies nothing.
LSTATUS CopyOut(const void* source, DWORD sourceSize, BYTE* data, DWORD* size) {
    if (!data) {
        if (size)
            *size = sourceSize;
        return ERROR_SUCCESS;
    }
    if (!size)
        return ERROR_INVALID_PARAMETER;
    // The capacity has to be read before the size needed overwrites it, as both share one
    // variable.
    const DWORD available = *size;
    *size = sourceSize;
    if (available < sourceSize)
        return ERROR_MORE_DATA;
    std::memcpy(data, source, sourceSize);
    return ERROR_SUCCESS;
}
} // namespace

// A non-empty ZELMAR_REGISTRY is taken as it stands, without passing through ToLinuxPath.
std::wstring RegistryFilePath() {
    if (const char* path = std::getenv("ZELMAR_REGISTRY"); path && *path)
        return Utf8ToWide(path);
    return JoinPath(ConfigurationFolder(), L"zelmar/registry.xml");
}

// Opens the key at the path and creates every missing level below the open key. The result is set
// to null early, so a later failure leaves no stale handle with the caller. There is no flush
// here, even through a root key: closing the new handle does that.
LSTATUS RegCreateKeyEx(HKEY key, LPCOLESTR subKey, DWORD, LPOLESTR, DWORD, REGSAM access, const void*,
                       PHKEY result, DWORD* disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    ResolvedKey target;
    if (const LSTATUS status = Resolve(key, subKey, target); status != ERROR_SUCCESS)
        return status;
    // Checked for the whole path before Modify runs, so one bad name does not leave the levels
    // above it behind.
    if (!NamesAreStorable(target.path))
        return ERROR_INVALID_PARAMETER;
    // The root counts as a level, so at most 511 names can follow it.
    if (target.path.size() > kMaxKeyDepth) {
        OutputDebugString((L"Registry file \"" + RegistryFilePath() +
                           L"\" is left unchanged: a key would be nested deeper than " +
                           std::to_wstring(kMaxKeyDepth) + L" levels\n")
                              .c_str());
        return ERROR_CANTWRITE;
    }
    const KeyPath path = target.path;
    const std::size_t openedDepth = target.openedDepth;
    const REGSAM openedAccess = target.access;
    bool created = false;
    const LSTATUS status = RegistryStore::Instance().Modify(
        [path, openedDepth, openedAccess](RegistryNode& root, bool& changed) {
            RegistryNode* node = &root;
            // Both refusals can only strike at the first missing name, before anything is added:
            // from there on every level is new, and the access tested is the same. A refused call
            // therefore leaves no part of the path. The right to create is asked for only when a
            // level is missing; a path that exists in full opens without it.
            for (std::size_t i = 0; i < path.size(); ++i) {
                RegistryNode* child = node->FindChild(path[i]);
                if (!child) {
                    // The open key itself must still exist; only what lies below it is created.
                    if (i < openedDepth && openedDepth > 1)
                        return ERROR_KEY_DELETED;
                    if (!(openedAccess & KEY_CREATE_SUB_KEY))
                        return ERROR_ACCESS_DENIED;
                    child = &node->children.emplace_back();
                    child->name = path[i];
                    changed = true;
                }
                node = child;
            }
            return ERROR_SUCCESS;
        },
        Footprint(path), &created);
    if (status != ERROR_SUCCESS)
        return status;
    *result = OpenKeyTable::Instance().Add(std::move(target.path), access);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Unlike RegCreateKeyEx it adds nothing to the tree. A root alone can be opened even when the tree
// has no entry for it, as FindNode then supplies an empty node.
LSTATUS RegOpenKeyEx(HKEY key, LPCOLESTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    ResolvedKey target;
    if (const LSTATUS status = Resolve(key, subKey, target); status != ERROR_SUCCESS)
        return status;
    // The lock ends before the handle is added. A key deleted in between still gets a handle, and
    // the next read or change through it reports the deletion.
    const LSTATUS status = RegistryStore::Instance().Read([&](const RegistryNode& root) {
        return FindNode(root, target.path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (status != ERROR_SUCCESS)
        return status;
    *result = OpenKeyTable::Instance().Add(std::move(target.path), access);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    // Root handles are not in the table, so closing one succeeds and does nothing, not even a
    // flush.
    for (const auto& root : kRootKeys) {
        if (root.handle == key)
            return ERROR_SUCCESS;
    }
    if (!OpenKeyTable::Instance().Remove(key))
        return ERROR_INVALID_HANDLE;
    // The handle is already gone at this point: an error from the flush does not mean that it is
    // still open, and a second close gives ERROR_INVALID_HANDLE.
    return RegistryWriteBatch::Active() ? ERROR_SUCCESS : RegistryStore::Instance().Flush();
}

LSTATUS RegFlushKey(HKEY key) {
    if (!OpenKeyTable::Instance().Find(key))
        return ERROR_INVALID_HANDLE;
    // Flush takes no key, so the handle only has to be valid. An active write batch does not hold
    // this call back.
    return RegistryStore::Instance().Flush();
}

// Builds and checks the whole value first and changes the tree last, so a refused argument leaves
// the old value in place. REG_DWORD and REG_SZ are the only types taken.
LSTATUS RegSetValueEx(HKEY key, LPCOLESTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    ResolvedKey target;
    if (const LSTATUS status = Resolve(key, nullptr, target); status != ERROR_SUCCESS)
        return status;
    if (!(target.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    RegistryValue value;
    value.name = valueName ? valueName : L"";
    value.type = type;
    if (size > 0 && !data)
        return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD) {
        // With the null test above this also guarantees that data is not null for the copy: a null
        // pointer gets through only with size 0, which is refused here.
        if (size != sizeof(DWORD))
            return ERROR_INVALID_PARAMETER;
        std::memcpy(&value.number, data, sizeof(DWORD));
    } else if (type == REG_SZ) {
        // Sizes are in bytes, and a text has to consist of whole characters.
        if (size % sizeof(wchar_t) != 0)
            return ERROR_INVALID_PARAMETER;
        // With a wchar_t of 4 bytes, L"on" with its null is 12 bytes: three characters are copied
        // and the last is dropped. Passed as 8 bytes without the null, it is stored as the same
        // text. Only one null is dropped.
        value.text.resize(size / sizeof(wchar_t));
        if (size > 0)
            std::memcpy(value.text.data(), data, size);
        // The terminating null is part of the data but not of the text.
        if (!value.text.empty() && value.text.back() == L'\0')
            value.text.pop_back();
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    if (!IsStorableText(value.name) || !IsStorableText(value.text))
        return ERROR_INVALID_PARAMETER;
    const LSTATUS status = RegistryStore::Instance().Modify(
        [target, value](RegistryNode& root, bool& changed) {
            RegistryNode* node = FindNode(root, target.path);
            if (!node)
                return target.MissingKeyStatus();
            // An existing value is overwritten where it stands, so it keeps its position and the
            // name it was stored under. Type, text and number are all replaced, so nothing of the
            // old content survives a change of type.
            if (RegistryValue* existing = node->FindValue(value.name)) {
                existing->type = value.type;
                existing->text = value.text;
                existing->number = value.number;
            } else {
                node->values.push_back(value);
            }
            changed = true;
            return ERROR_SUCCESS;
        },
        Footprint(target.path, &value));
    return Written(status, target);
}

LSTATUS RegQueryValueEx(HKEY key, LPCOLESTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    return ReadOpenKey(key, [&](const RegistryNode& node) {
        const RegistryValue* value = node.FindValue(valueName ? valueName : L"");
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        // Set before the data is copied, so the caller learns the type also from a size query or
        // from ERROR_MORE_DATA.
        if (type)
            *type = value->type;
        if (value->type == REG_DWORD)
            return CopyOut(&value->number, sizeof(DWORD), data, size);
        // The size counts the terminating null: "abc" has (3 + 1) * 4 = 16 bytes with a wchar_t of
        // 4 bytes. A buffer of 12 bytes gets ERROR_MORE_DATA and the size 16.
        const auto bytes = static_cast<DWORD>((value->text.size() + 1) * sizeof(wchar_t));
        return CopyOut(value->text.c_str(), bytes, data, size);
    });
}

LSTATUS RegDeleteValue(HKEY key, LPCOLESTR valueName) {
    ResolvedKey target;
    if (const LSTATUS status = Resolve(key, nullptr, target); status != ERROR_SUCCESS)
        return status;
    const std::wstring name = valueName ? valueName : L"";
    // The empty tree passed as the last argument says that a deletion adds nothing to the file.
    const LSTATUS status = RegistryStore::Instance().Modify(
        [target, name](RegistryNode& root, bool& changed) {
            RegistryNode* node = FindNode(root, target.path);
            if (!node)
                return target.MissingKeyStatus();
            const RegistryValue* value = node->FindValue(name);
            if (!value)
                return ERROR_FILE_NOT_FOUND;
            // FindValue gives a pointer into the values, and its distance from data() is the index
            // to erase. The pointer must not be used after that.
            node->values.erase(node->values.begin() + (value - node->values.data()));
            changed = true;
            return ERROR_SUCCESS;
        },
        RegistryNode());
    return Written(status, target);
}

namespace {
// Removes the last key of the path with everything below it.
LSTATUS DeleteKeyAt(const ResolvedKey& target) {
    const KeyPath& path = target.path;
    // A path of one name is the root itself, and it has no parent entry to be taken from.
    if (path.size() < 2)
        return ERROR_ACCESS_DENIED; // a root key stays
    const LSTATUS status = RegistryStore::Instance().Modify(
        [path](RegistryNode& root, bool& changed) {
            // The parent is looked up, not the key, because the key is removed from the parent's
            // list of children. A missing parent and a missing key give the same status.
            RegistryNode* parent = FindNode(root, KeyPath(path.begin(), path.end() - 1));
            const RegistryNode* node = parent ? parent->FindChild(path.back()) : nullptr;
            if (!node)
                return ERROR_FILE_NOT_FOUND;
            // The nodes below go with the erased one. Handles to any of them stay in the table
            // until they are closed; reads and value changes through them give ERROR_KEY_DELETED
            // unless the key is created again.
            parent->children.erase(parent->children.begin() + (node - parent->children.data()));
            changed = true;
            return ERROR_SUCCESS;
        },
        RegistryNode());
    return Written(status, target);
}
} // namespace

LSTATUS RegDeleteTree(HKEY key, LPCOLESTR subKey) {
    ResolvedKey target;
    if (const LSTATUS status = Resolve(key, subKey, target); status != ERROR_SUCCESS)
        return status;
    // A named sub-key is removed together with its contents. Without a name the open key itself
    // stays and is only emptied, which is also how a root key can be cleared.
    if (subKey && *subKey)
        return DeleteKeyAt(target);
    const LSTATUS status = RegistryStore::Instance().Modify(
        [target](RegistryNode& root, bool& changed) {
            RegistryNode* node = FindNode(root, target.path);
            if (!node)
                return target.MissingKeyStatus();
            // Has to be worked out before the lists are cleared. A key that was already empty
            // counts as unchanged, and the call still succeeds.
            changed = !node->children.empty() || !node->values.empty();
            node->children.clear();
            node->values.clear();
            return ERROR_SUCCESS;
        },
        RegistryNode());
    return Written(status, target);
}

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPOLESTR name, DWORD* nameSize, DWORD*, LPOLESTR, DWORD*, void*) {
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    return ReadOpenKey(key, [&](const RegistryNode& node) {
        // The index is a position in the current list, and each call takes the lock anew. Deleting
        // a child moves the later ones down by one, so a caller that deletes as it goes has to ask
        // for the same index again.
        if (index >= node.children.size())
            return ERROR_NO_MORE_ITEMS;
        const std::wstring& childName = node.children[index].name;
        const DWORD available = *nameSize;
        *nameSize = static_cast<DWORD>(childName.size());
        // Sizes here are in characters, and the buffer needs one more for the null: a name of 6
        // needs room for 7. The size handed back is 6 in either case, so after ERROR_MORE_DATA the
        // caller has to add one.
        if (available <= childName.size())
            return ERROR_MORE_DATA;
        std::wmemcpy(name, childName.c_str(), childName.size() + 1);
        return ERROR_SUCCESS;
    });
}
