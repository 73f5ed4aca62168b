#include "platform/system/RegistryStore.h"

#include "platform/system/CaseFolding.h"
#include "platform/system/DebugOutput.h"
#include "platform/system/Paths.h"
#include "platform/system/Registry.h"
#include "platform/system/TextConversion.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {
constexpr const char* kRootElement = "registry";
constexpr const char* kKeyElement = "key";
constexpr const char* kValueElement = "value";
// The largest file that is read or written: a registry is small, and
// whatever lies at its path must not make a process read without end.
constexpr std::size_t kMaxFileBytes = std::size_t{32} << 20;

struct ValueTypeName {
    DWORD type;
    const char* name;
};
constexpr ValueTypeName kValueTypeNames[] = {{REG_SZ, "REG_SZ"}, {REG_DWORD, "REG_DWORD"}};

const char* NameOfType(DWORD type) {
    for (const auto& entry : kValueTypeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return nullptr;
}

DWORD TypeOfName(std::string_view name) {
    for (const auto& entry : kValueTypeNames) {
        if (name == entry.name)
            return entry.type;
    }
    return REG_NONE;
}

struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using DocumentPtr = std::unique_ptr<xmlDoc, DocumentDeleter>;
struct ParserDeleter {
    void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};
struct XmlTextDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlTextDeleter>;

const char* Utf8(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}
const xmlChar* XmlChars(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

bool IsNamed(const xmlNode* node, const char* name) {
    return xmlStrEqual(node->name, XmlChars(name)) != 0;
}

std::optional<std::wstring> Attribute(const xmlNode* node, const char* name) {
    const XmlText value(xmlGetNoNsProp(node, XmlChars(name)));
    if (!value)
        return std::nullopt;
    return Utf8ToWide(Utf8(value.get()));
}

// Reads the file's tree; throws std::runtime_error with the reason when the
// content is not a registry.
class TreeReader {
public:
    static void Read(const xmlNode* rootElement, RegistryNode& tree) {
        if (!rootElement || !IsNamed(rootElement, kRootElement))
            Fail("the root element is not <registry>");
        ReadChildren(rootElement, tree, false);
    }

private:
    [[noreturn]] static void Fail(const std::string& reason, const xmlNode* node = nullptr) {
        std::string text = reason;
        if (node)
            text += " (line " + std::to_string(xmlGetLineNo(node)) + ")";
        throw std::runtime_error(text);
    }

    // The folded names met so far among the keys or the values of one key:
    // finding a duplicate costs the same however many siblings there are.
    using FoldedNames = std::unordered_set<std::wstring>;

    static void ReadChildren(const xmlNode* element, RegistryNode& node, bool holdsValues) {
        FoldedNames keyNames, valueNames;
        for (const xmlNode* child = element->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE && IsNamed(child, kKeyElement)) {
                ReadKey(child, node, keyNames);
            } else if (child->type == XML_ELEMENT_NODE && IsNamed(child, kValueElement) && holdsValues) {
                ReadValue(child, node, valueNames);
            } else if (child->type == XML_ELEMENT_NODE) {
                Fail("unexpected element <" + std::string(Utf8(child->name)) + ">", child);
            } else if (child->type == XML_TEXT_NODE && !xmlIsBlankNode(child)) {
                Fail("unexpected text", child);
            }
        }
    }

    static void ReadKey(const xmlNode* element, RegistryNode& parent, FoldedNames& siblings) {
        const auto name = Attribute(element, "name");
        if (!name || name->empty() || name->find(L'\\') != std::wstring::npos)
            Fail("a key without a valid name", element);
        if (!siblings.insert(FoldCase(*name)).second)
            Fail("a key named twice", element);
        RegistryNode& child = parent.children.emplace_back();
        child.name = *name;
        ReadChildren(element, child, true);
    }

    static void ReadValue(const xmlNode* element, RegistryNode& key, FoldedNames& siblings) {
        RegistryValue value;
        value.name = Attribute(element, "name").value_or(L"");
        const auto typeName = Attribute(element, "type");
        value.type = typeName ? TypeOfName(WideToUtf8(*typeName)) : REG_NONE;
        if (value.type == REG_NONE)
            Fail("a value of unknown type", element);
        if (!siblings.insert(FoldCase(value.name)).second)
            Fail("a value named twice", element);
        for (const xmlNode* child = element->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE)
                Fail("an element inside a value", child);
        }
        const XmlText content(xmlNodeGetContent(element));
        const std::string text = content ? Utf8(content.get()) : "";
        if (value.type == REG_DWORD) {
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value.number);
            if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
                Fail("a DWORD value that is not a number from 0 to 4294967295", element);
            }
        } else {
            value.text = Utf8ToWide(text);
        }
        key.values.push_back(std::move(value));
    }
};

LSTATUS ParseTree(const std::string& bytes, RegistryNode& tree, std::string& reason) {
    std::unique_ptr<xmlParserCtxt, ParserDeleter> parser(xmlNewParserCtxt());
    if (!parser)
        return ERROR_NOT_ENOUGH_MEMORY;
    // No network, no DTD, no entity substitution; errors are reported here
    // instead of on stderr.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    DocumentPtr document(xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()),
                                           "registry.xml", "UTF-8", options));
    if (!document) {
        const xmlError* error = xmlCtxtGetLastError(parser.get());
        reason = "not well-formed XML";
        if (error && error->message) {
            reason += " (line " + std::to_string(error->line) + "): " + error->message;
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
                reason.pop_back();
        }
        return ERROR_INVALID_DATA;
    }
    if (document->intSubset || document->extSubset) {
        reason = "a document type declaration is not allowed";
        return ERROR_INVALID_DATA;
    }
    try {
        RegistryNode result;
        TreeReader::Read(xmlDocGetRootElement(document.get()), result);
        tree = std::move(result);
    } catch (const std::runtime_error& error) {
        reason = error.what();
        return ERROR_INVALID_DATA;
    }
    return ERROR_SUCCESS;
}

void AppendText(xmlNode* element, const std::wstring& text) {
    if (text.empty())
        return;
    xmlAddChild(element, xmlNewDocText(element->doc, XmlChars(WideToUtf8(text))));
}

void WriteKey(xmlNode* parentElement, const RegistryNode& node) {
    xmlNode* element = xmlNewChild(parentElement, nullptr, XmlChars(kKeyElement), nullptr);
    xmlNewProp(element, XmlChars("name"), XmlChars(WideToUtf8(node.name)));
    for (const auto& value : node.values) {
        xmlNode* valueElement = xmlNewChild(element, nullptr, XmlChars(kValueElement), nullptr);
        if (!value.name.empty())
            xmlNewProp(valueElement, XmlChars("name"), XmlChars(WideToUtf8(value.name)));
        xmlNewProp(valueElement, XmlChars("type"), XmlChars(NameOfType(value.type)));
        AppendText(valueElement, value.type == REG_DWORD ? std::to_wstring(value.number) : value.text);
    }
    for (const auto& child : node.children)
        WriteKey(element, child);
}

std::string SerializeTree(const RegistryNode& tree) {
    DocumentPtr document(xmlNewDoc(XmlChars("1.0")));
    xmlNode* root = xmlNewDocNode(document.get(), nullptr, XmlChars(kRootElement), nullptr);
    xmlDocSetRootElement(document.get(), root);
    for (const auto& child : tree.children)
        WriteKey(root, child);
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document.get(), &buffer, &size, "UTF-8", 1);
    const XmlText owner(buffer);
    return buffer ? std::string(Utf8(buffer), static_cast<std::size_t>(size)) : std::string();
}

// Closes a file descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Reads the whole file, which must be a regular file of at most kMaxFileBytes:
// anything else at the path (a FIFO, a device, a folder) is refused without
// waiting for it or reading it.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& reason) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) {
        reason = "the file cannot be read";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "it is not a regular file";
        return false;
    }
    if (info.st_size > static_cast<off_t>(kMaxFileBytes)) {
        reason = "it is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return false;
    }
    // One byte more than the size, so that a file that grew meanwhile is noticed.
    std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t total = 0;
    while (total < content.size()) {
        const ssize_t count = ::read(file.Get(), content.data() + total, content.size() - total);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            reason = "the file cannot be read";
            return false;
        }
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    if (total == content.size()) {
        reason = "the file changed while it was read";
        return false;
    }
    content.resize(total);
    bytes = std::move(content);
    return true;
}

// The file that the registry path stands for: the path itself, or the file
// that a symbolic link at the path leads to, so that writing replaces that
// file and leaves the link in place. A link that leads nowhere is an error.
bool ResolveRegistryFile(const std::wstring& path, std::wstring& file, std::string& reason) {
    const std::string bytes = WideToUtf8(path);
    struct stat info {};
    if (::lstat(bytes.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        file = path;
        return true;
    }
    char resolved[PATH_MAX];
    if (!::realpath(bytes.c_str(), resolved)) {
        reason = "it is a symbolic link that leads to no file";
        return false;
    }
    file = Utf8ToWide(resolved);
    return true;
}

std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.rfind(L'/');
    return slash == std::wstring::npos || slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

// Holds an exclusive lock on "<file>.lock" for its lifetime.
class FileLock {
public:
    explicit FileLock(const std::wstring& path)
        : m_file(::open(WideToUtf8(path + L".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        m_held = m_file.Get() >= 0 && ::flock(m_file.Get(), LOCK_EX) == 0;
    }
    bool Held() const { return m_held; }

private:
    const Descriptor m_file; // closing it releases the lock
    bool m_held = false;
};

bool WriteAll(int descriptor, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

constexpr std::size_t kTemporarySuffix = 6; // the X's of mkstemp's template

// A name mkstemp makes from "<file>.XXXXXX".
bool IsTemporaryOf(const std::string& name, const std::string& base) {
    if (name.size() != base.size() + 1 + kTemporarySuffix || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.')
        return false;
    return std::all_of(name.end() - kTemporarySuffix, name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Removes what a write killed between its mkstemp and its rename left beside
// the file. Called under the file lock, which every writer holds from its
// mkstemp to its rename: no other temporary of the file is in use then.
void RemoveStaleTemporaries(const std::string& file) {
    const std::filesystem::path path(file);
    const std::string base = path.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(path.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        std::error_code ignored;
        if (IsTemporaryOf(entry.path().filename().string(), base) && entry.is_regular_file(ignored) &&
            !entry.is_symlink(ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
}

// Whether the bytes load as the registry they were made from: within the
// size limit, parsed by the same reader, and giving the same bytes again.
bool ReadsBack(const std::string& bytes, std::string& reason) {
    if (bytes.size() > kMaxFileBytes) {
        reason = "it would be larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return false;
    }
    RegistryNode parsed;
    if (ParseTree(bytes, parsed, reason) != ERROR_SUCCESS)
        return false;
    if (SerializeTree(parsed) != bytes) {
        reason = "it reads back as other keys or values";
        return false;
    }
    return true;
}
} // namespace

bool RegistryNamesEqual(std::wstring_view a, std::wstring_view b) {
    return EqualsIgnoringCase(a, b);
}

bool IsStorableText(std::wstring_view text) {
    for (const wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (!allowed)
            return false;
    }
    return true;
}

RegistryNode* RegistryNode::FindChild(std::wstring_view childName) {
    for (auto& child : children) {
        if (RegistryNamesEqual(child.name, childName))
            return &child;
    }
    return nullptr;
}

const RegistryNode* RegistryNode::FindChild(std::wstring_view childName) const {
    return const_cast<RegistryNode*>(this)->FindChild(childName);
}

RegistryValue* RegistryNode::FindValue(std::wstring_view valueName) {
    for (auto& value : values) {
        if (RegistryNamesEqual(value.name, valueName))
            return &value;
    }
    return nullptr;
}

const RegistryValue* RegistryNode::FindValue(std::wstring_view valueName) const {
    return const_cast<RegistryNode*>(this)->FindValue(valueName);
}

bool RegistryStore::FileSignature::operator==(const FileSignature& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

RegistryStore& RegistryStore::Instance() {
    static RegistryStore store;
    return store;
}

RegistryStore::FileSignature RegistryStore::SignatureOf(const std::wstring& path) {
    FileSignature signature;
    const std::string bytes = WideToUtf8(path);
    struct stat info {};
    // A link that leads nowhere is something at the path, not a missing file.
    if (::stat(bytes.c_str(), &info) != 0 && ::lstat(bytes.c_str(), &info) != 0)
        return signature;
    signature.exists = true;
    signature.device = info.st_dev;
    signature.inode = info.st_ino;
    signature.size = info.st_size;
    signature.modified = info.st_mtim;
    return signature;
}

RegistryStore::~RegistryStore() {
    // What a process changed and never flushed is written as it ends, but
    // only into a folder that still exists.
    std::lock_guard lock(m_mutex);
    FlushLocked(false);
}

void RegistryStore::DropJournal() {
    m_journal.clear();
    m_loaded = false;
}

LSTATUS RegistryStore::Refresh(const std::wstring& path, bool force) {
    if (m_loaded && path != m_path && !m_journal.empty()) {
        // The registry was pointed elsewhere: what was changed belongs to the old file.
        FlushLocked(false);
        DropJournal();
    }
    const FileSignature signature = SignatureOf(path);
    if (!force && m_loaded && path == m_path && signature == m_signature)
        return m_loadStatus;
    m_path = path;
    m_signature = signature;
    m_loaded = true;
    m_tree = RegistryNode();
    m_fileBytes.clear();
    m_loadStatus = ERROR_SUCCESS;
    m_bytesBound = 0;
    std::wstring file;
    std::string bytes, reason;
    if (!ResolveRegistryFile(path, file, reason)) {
        m_loadStatus = ERROR_INVALID_DATA;
    } else if (signature.exists && !ReadRegularFile(WideToUtf8(file), bytes, reason)) {
        m_loadStatus = ERROR_INVALID_DATA;
    } else if (signature.exists) {
        m_loadStatus = ParseTree(bytes, m_tree, reason);
    }
    if (m_loadStatus != ERROR_SUCCESS) {
        m_tree = RegistryNode();
        OutputDebugString((L"Registry file \"" + path + L"\" is not usable and is left unchanged: " +
                           Utf8ToWide(reason) + L"\n")
                              .c_str());
        return m_loadStatus;
    }
    m_bytesBound = bytes.size();
    m_fileBytes = std::move(bytes);
    std::erase_if(m_journal, [&](const JournalEntry& entry) {
        bool changed = false;
        if (entry.writer(m_tree, changed) != ERROR_SUCCESS)
            return true;
        m_bytesBound += entry.bytes;
        return false;
    });
    return m_loadStatus;
}

LSTATUS RegistryStore::Read(const Reader& reader) {
    std::lock_guard lock(m_mutex);
    if (const LSTATUS status = Refresh(RegistryFilePath()); status != ERROR_SUCCESS)
        return status;
    return reader(m_tree);
}

LSTATUS RegistryStore::Modify(Writer writer, const RegistryNode& footprint, bool* changed) {
    if (changed)
        *changed = false;
    std::lock_guard lock(m_mutex);
    const std::wstring path = RegistryFilePath();
    if (const LSTATUS status = Refresh(path); status != ERROR_SUCCESS)
        return status;
    RegistryNode changedTree = m_tree;
    bool applied = false;
    if (const LSTATUS status = writer(changedTree, applied); status != ERROR_SUCCESS || !applied)
        return status;
    // A file that the next reader cannot load locks every process out of the
    // registry, so what the change adds is read back before it is taken.
    const std::string footprintBytes = SerializeTree(footprint);
    std::size_t bound = m_bytesBound + footprintBytes.size();
    std::string reason;
    if (ReadsBack(footprintBytes, reason) && bound > kMaxFileBytes) {
        // The bound only grows (a file read may hold blanks that a rewrite
        // drops); near the limit the tree itself is measured.
        bound = SerializeTree(changedTree).size();
        if (bound > kMaxFileBytes)
            reason = "it would be larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    }
    if (!reason.empty()) {
        OutputDebugString((L"Registry file \"" + path +
                           L"\" is left unchanged: the change could not be stored (" + Utf8ToWide(reason) +
                           L")\n")
                              .c_str());
        return ERROR_CANTWRITE;
    }
    m_tree = std::move(changedTree);
    m_journal.push_back({std::move(writer), footprintBytes.size()});
    m_bytesBound = bound;
    if (changed)
        *changed = true;
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Flush() {
    std::lock_guard lock(m_mutex);
    return FlushLocked(m_path == RegistryFilePath());
}

LSTATUS RegistryStore::FlushLocked(bool createFolder) {
    if (m_journal.empty())
        return ERROR_SUCCESS;
    const std::wstring path = m_path;
    std::wstring file;
    std::string reason;
    if (!ResolveRegistryFile(path, file, reason))
        return Refresh(path, true); // reports the link that leads nowhere
    if (createFolder) {
        const LSTATUS folderStatus = SHCreateDirectoryEx(nullptr, FolderOf(file).c_str(), nullptr);
        if (folderStatus != ERROR_SUCCESS && folderStatus != ERROR_ALREADY_EXISTS)
            return ERROR_CANTWRITE;
    } else if (!IsFolder(FolderOf(file))) {
        DropJournal();
        return ERROR_CANTWRITE;
    }
    const FileLock fileLock(file);
    if (!fileLock.Held())
        return ERROR_CANTWRITE;
    // Read again under the file lock whatever the file looks like: a file
    // replaced twice within one tick of the file system's clock can come back
    // with the same inode number, size and time, and a change built on the
    // tree read before would undo another process's write.
    if (const LSTATUS status = Refresh(path, true); status != ERROR_SUCCESS)
        return status;
    if (m_journal.empty())
        return ERROR_SUCCESS;
    std::string bytes = SerializeTree(m_tree);
    if (bytes.empty())
        return ERROR_NOT_ENOUGH_MEMORY;
    if (!ReadsBack(bytes, reason)) {
        OutputDebugString((L"Registry file \"" + file +
                           L"\" is left unchanged: the new content could not be read back (" +
                           Utf8ToWide(reason) + L")\n")
                              .c_str());
        DropJournal();
        return ERROR_CANTWRITE;
    }
    // Changes that leave the file as it is (a registration written again)
    // cost no rewrite.
    if (bytes != m_fileBytes) {
        if (const LSTATUS status = Save(file, bytes); status != ERROR_SUCCESS)
            return status;
        m_signature = SignatureOf(path);
    }
    m_journal.clear();
    m_bytesBound = bytes.size();
    m_fileBytes = std::move(bytes);
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Save(const std::wstring& file, const std::string& bytes) {
    RemoveStaleTemporaries(WideToUtf8(file));
    std::string temporary = WideToUtf8(file) + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return ERROR_CANTWRITE;
    // The new file keeps the permissions of the one it replaces: mkstemp's
    // are the owner's alone, and a registry shared with a group would be
    // closed to it by the next write.
    struct stat replaced {};
    const bool permitted = ::stat(WideToUtf8(file).c_str(), &replaced) != 0 ||
                           ::fchmod(descriptor, replaced.st_mode & 07777) == 0;
    const bool written = permitted && WriteAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), WideToUtf8(file).c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}
