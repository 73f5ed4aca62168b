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
// Thread: any; m_mutex guards every member and is held for a whole call, so a
// reader never sees a half-applied change. Other processes are kept out of a
// change by an exclusive lock on "<file>.lock".
#include "platform/system/ErrorCodes.h"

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
    using Writer = std::function<LSTATUS(RegistryNode& root, bool& changed)>;

    static RegistryStore& Instance();

    // Runs the reader on the file's current tree.
    LSTATUS Read(const Reader& reader);
    // Runs the writer on a copy of the current tree; when it succeeds and
    // reports a change, the copy is written to the file and becomes current.
    LSTATUS Modify(const Writer& writer);

private:
    struct FileSignature {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const FileSignature& other) const;
    };

    // Reads the file when it is not the one read last or looks changed; with
    // `force` in any case.
    LSTATUS Refresh(const std::wstring& path, bool force = false);
    // Writes the tree to the file (the registry path with a link resolved),
    // unless its bytes would not read back as this tree.
    LSTATUS Save(const std::wstring& file, const RegistryNode& tree);
    static FileSignature SignatureOf(const std::wstring& path);

    std::mutex m_mutex;
    std::wstring m_path;       // file the tree was read from
    FileSignature m_signature; // state of that file when it was read
    bool m_loaded = false;
    LSTATUS m_loadStatus = ERROR_SUCCESS;
    RegistryNode m_tree;
};
