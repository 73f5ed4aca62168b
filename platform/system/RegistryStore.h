#pragma once
// The tree behind the registry functions and its XML file. Internal to the
// platform layer: callers use the functions of Registry.h.
//
// File form (UTF-8):
//   <registry>
//     <key name="HKEY_CLASSES_ROOT">
//       <key name="CLSID">
//         <value type="REG_SZ">default value</value>
//         <value name="Count" type="REG_DWORD">5</value>
//
// A change is applied at once to this process's view of the tree and kept in a
// journal; Flush writes the journal in one rewrite. It replays the journal on
// the file as it is then, under an exclusive lock on "<file>.lock", so a
// change of another process made meanwhile is kept.
// Thread: any; m_mutex guards every member and is held for a whole call, so a
// reader never sees a half-applied change.
#include "platform/system/ErrorCodes.h"

#include <cstddef>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct RegistryValue {
    std::wstring name; // empty for the default value
    DWORD type = 0;
    std::wstring text;
    DWORD number = 0;
};

struct RegistryNode {
    std::wstring name;
    std::vector<RegistryValue> values;
    std::vector<RegistryNode> children; // in creation order

    RegistryNode* FindChild(std::wstring_view childName);
    const RegistryNode* FindChild(std::wstring_view childName) const;
    RegistryValue* FindValue(std::wstring_view valueName);
    const RegistryValue* FindValue(std::wstring_view valueName) const;
};

// Key and value names compare as the registry does: without regard to case
// (by the system's one case-folding rule).
bool RegistryNamesEqual(std::wstring_view a, std::wstring_view b);
// True when the text can be stored in the file (every character is allowed in XML).
bool IsStorableText(std::wstring_view text);

class RegistryStore {
public:
    using Reader = std::function<LSTATUS(const RegistryNode& root)>;
    // Runs again, on the file's tree, when the change is written: it keeps
    // copies of what it needs, and changes nothing when it fails.
    using Writer = std::function<LSTATUS(RegistryNode& root, bool& changed)>;

    static RegistryStore& Instance();
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Runs the reader on the file's current tree with this process's unwritten changes.
    LSTATUS Read(const Reader& reader);
    // Runs the writer on a copy of the current tree; when it succeeds and
    // reports a change, the copy becomes current and the change waits for
    // Flush. `footprint` holds the keys and values the change writes: when
    // they would not read back from a file, or the file would outgrow its
    // limit, nothing changes.
    LSTATUS Modify(Writer writer, const RegistryNode& footprint, bool* changed = nullptr);
    // Writes the unwritten changes in one rewrite of the file; nothing when
    // there are none. A write that fails leaves the old file and keeps the
    // changes for the next one.
    LSTATUS Flush();

private:
    RegistryStore() = default;
    struct FileSignature {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const FileSignature& other) const;
    };

    // Reads the file when it is not the one read last or looks changed; with
    // `force` in any case. The journal is replayed on what was read; a change
    // that no longer applies (its key deleted by another process) is dropped.
    LSTATUS Refresh(const std::wstring& path, bool force = false);
    // Writes the journal to m_path's file. Without `createFolder`, a journal
    // whose folder has gone is dropped instead.
    LSTATUS FlushLocked(bool createFolder);
    // Drops the journal; the next call reads the file again.
    void DropJournal();
    // Replaces the file (the registry path with a link resolved) by the bytes.
    static LSTATUS Save(const std::wstring& file, const std::string& bytes);
    static FileSignature SignatureOf(const std::wstring& path);

    struct JournalEntry {
        Writer writer;
        std::size_t bytes; // of its footprint in a file of its own
    };

    std::mutex m_mutex;
    std::wstring m_path;       // file the tree was read from
    FileSignature m_signature; // state of that file when it was read
    bool m_loaded = false;
    LSTATUS m_loadStatus = ERROR_SUCCESS;
    std::string m_fileBytes;             // the file's content as read or written
    RegistryNode m_tree;                 // the file's tree with the journal applied
    std::vector<JournalEntry> m_journal; // changes not yet written, in order
    std::size_t m_bytesBound = 0;        // no less than the size the file would have now
};
