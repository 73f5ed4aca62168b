/*
 * Drives the registry calls and the RegistryKey wrapper against an XML file that the fixture
 * supplies for each test. Changes are visible in the process at once but stay pending until a
 * close, a flush, a change through a root key or the end of a batch writes them, so a test that
 * inspects the file must trigger one of these first. Other tests replace or edit the file behind
 * the process's back and query through handles again. Failures are judged by the error code, the
 * captured debug output and the file staying as it was.
 */
#include "platform/system/Registry.h"

#include "fixtures/TemporaryRegistry.h"
#include "platform/system/DebugOutput.h"
#include "platform/system/RegistryKey.h"
#include "platform/system/RegistryWriteBatch.h"

#include <atomic>
#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
class Registry : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so tests do not share this member.
    TemporaryRegistry m_registry;
};

// Sets the process locale for one scope.
class ScopedLocale {
public:
    // A null name only queries the locale. The answer is copied into a string because a later
    // setlocale call may overwrite the buffer it points to.
    explicit ScopedLocale(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr)) {
        // setlocale returns null and changes nothing when the system lacks the locale; callers
        // check Set() before relying on it.
        m_set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    // A copy would restore the previous locale a second time, possibly in the middle of another
    // scope.
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool Set() const { return m_set; }

private:
    std::string m_previous;
    bool m_set = false;
};

// The kind of file system object at the path, without following a link.
mode_t KindAt(const std::string& path) {
    // A link reports S_IFLNK whatever it points to, and a path with nothing there gives 0, which
    // equals no real kind.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

TEST_F(Registry, ValuesSurviveTheFileAndKeepEveryCharacter) {
    // The texts cover what an XML round trip can lose: an empty string, markup characters, a
    // carriage return and tab, outer blanks, and a character beyond the 16-bit range.
    const std::wstring texts[] = {
        L"", L"Apartment", L"a<b>&\"c\" 'd'", L"line\r\nnext\ttab", L"  padded  ", L"\u00e9\u4e2d\U0001F600"};
    {
        // The wrapper must be gone before Contents() is read below: its end closes the handle, and
        // that writes the pending values.
        RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software\\Zelmar\\Texts"), ERROR_SUCCESS);
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            ASSERT_EQ(key.SetString(L"t" + std::to_wstring(i), texts[i]), ERROR_SUCCESS);
        }
        // The largest DWORD, which a signed 32-bit conversion on the way would spoil.
        ASSERT_EQ(key.SetDword(L"Count", 4294967295u), ERROR_SUCCESS);
        // The empty name addresses the key's default value.
        ASSERT_EQ(key.SetString(L"", L"default"), ERROR_SUCCESS);
    }
    // Another process edits the file; everything is read afresh from it.
    std::string stored = m_registry.Contents();
    // The 11 characters replaced are the nine of the word and its two brackets. If the text were
    // absent, replace would throw on npos.
    stored.replace(stored.find(">Apartment<"), 11, ">Apartments<");
    m_registry.Write(stored);

    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"SOFTWARE\\zelmar\\TEXTS"), ERROR_SUCCESS); // names ignore case
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(key.QueryString(L"T" + std::to_wstring(i)), i == 1 ? L"Apartments" : texts[i]) << i;
    }
    EXPECT_EQ(key.QueryDword(L"count"), 4294967295u);
    EXPECT_EQ(key.QueryString(L""), L"default");
    EXPECT_EQ(key.QueryString(L"Count"), std::nullopt); // a DWORD is no string
    EXPECT_EQ(key.QueryDword(L"missing"), std::nullopt);
}

TEST_F(Registry, QueryAnswersSizesAndAsksForMoreRoom) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, L"Software\\Sizes"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"Version", L"6.0"), ERROR_SUCCESS);

    DWORD type = REG_NONE, size = 0;
    // Without a buffer the call reports only type and size. The size counts the terminator: "6.0"
    // takes 4 characters, which is 16 bytes where wchar_t has 4.
    ASSERT_EQ(RegQueryValueEx(key.Get(), L"Version", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4 * sizeof(wchar_t));

    wchar_t small[2] = {L'x', L'x'};
    // Room for 2 characters where 4 are needed. The call fails but still sets size to the full
    // need, so a caller can allocate and ask again.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key.Get(), L"Version", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4 * sizeof(wchar_t));
    EXPECT_EQ(small[0], L'x'); // nothing written on failure

    wchar_t room[8] = {};
    size = sizeof room;
    ASSERT_EQ(RegQueryValueEx(key.Get(), L"Version", nullptr, &type, reinterpret_cast<BYTE*>(room), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(room, L"6.0");
    // A buffer without a size is refused, since nothing would bound the copy.
    EXPECT_EQ(RegQueryValueEx(key.Get(), L"Version", nullptr, &type, reinterpret_cast<BYTE*>(room), nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, RejectsBadArgumentsWithoutChangingTheStore) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, L"Bad"), ERROR_SUCCESS);
    const DWORD number = 7;
    // The array holds "a", the control character U+0001 and the terminator. XML 1.0 cannot
    // represent that control character.
    const wchar_t control[] = L"a\x0001";
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD size;
    };
    // The type, the size and the data must agree. For instance, 3 bytes are no whole number of
    // wchar_t, and a DWORD needs exactly 4 bytes.
    const Case cases[] = {
        {"DWORD of 2 bytes", REG_DWORD, &number, 2},
        {"string of odd size", REG_SZ, L"abc", 3},
        {"unsupported type", 3, &number, 4},
        {"data missing", REG_SZ, nullptr, 8},
        {"text not storable in the file", REG_SZ, control, sizeof control},
    };
    const std::string before = m_registry.Contents();
    for (const auto& c : cases) {
        EXPECT_EQ(RegSetValueEx(key.Get(), L"v", 0, c.type, static_cast<const BYTE*>(c.data), c.size),
                  ERROR_INVALID_PARAMETER)
            << c.what;
    }
    EXPECT_EQ(m_registry.Contents(), before);

    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"Bad", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(readOnly, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    // The variable still holds the old handle value. A second close and a write must recognise it
    // as closed instead of using it.
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueEx(readOnly, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_INVALID_HANDLE);
    // Starts out non-null so that the check below proves a failed open clears it.
    HKEY result = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"Missing", 0, KEY_READ, &result), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(result, nullptr);
}

TEST_F(Registry, CreatesOpensEnumeratesAndDeletesKeys) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Missing parents are created on the way, and the disposition speaks of the last key in the
    // path.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, L"A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, L"a\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HKEY sibling = nullptr;
    ASSERT_EQ(RegCreateKeyEx(key, L"D", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sibling, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sibling);

    wchar_t name[8];
    // On entry this is the room in characters, terminator included; on return it is the length
    // without it. It is reset before each call: left at 1 after "C", it would offer no room for
    // "D" and its terminator.
    DWORD nameSize = std::size(name);
    ASSERT_EQ(RegEnumKeyEx(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"C");
    EXPECT_EQ(nameSize, 1u);
    nameSize = std::size(name);
    ASSERT_EQ(RegEnumKeyEx(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"D");
    nameSize = std::size(name);
    // Subkeys are numbered from 0, so with C and D present index 2 is the first past the end,
    // which is how a caller's loop knows to stop.
    EXPECT_EQ(RegEnumKeyEx(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, L"A"), ERROR_SUCCESS);

    // The handle outlived its key.
    const DWORD number = 1;
    EXPECT_EQ(RegSetValueEx(key, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueEx(key, L"v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKeyEx(key, L"E", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sibling, nullptr),
              ERROR_KEY_DELETED);
    // The handle itself is still valid after its key was deleted, and must still be closed.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeletesValues) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Values"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(L"one", 1), ERROR_SUCCESS);
    // Value names ignore case as key names do, so this removes "one" and the next delete finds
    // nothing.
    EXPECT_EQ(key.DeleteValue(L"ONE"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue(L"one"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.QueryDword(L"one"), std::nullopt);
}

TEST_F(Registry, AMalformedFileIsReportedAndNeverOverwritten) {
    // Each entry breaks one rule: well-formed XML, the root element, a purely numeric DWORD, a
    // supported type, a named key, values only inside keys, sibling names that differ by more than
    // case, and no document type with entities.
    const char* files[] = {
        "not xml at all",
        "<registry><key name=\"HKEY_CLASSES_ROOT\">",
        "<other/>",
        "<registry><key name=\"HKEY_CLASSES_ROOT\"><value type=\"REG_DWORD\">12x</value></key></registry>",
        "<registry><key name=\"HKEY_CLASSES_ROOT\"><value type=\"REG_BINARY\">00</value></key></registry>",
        "<registry><key><value type=\"REG_SZ\">x</value></key></registry>",
        "<registry><value type=\"REG_SZ\">outside a key</value></registry>",
        "<registry><key name=\"A\"/><key name=\"a\"/></registry>",
        "<!DOCTYPE registry [<!ENTITY e \"boom\">]><registry><key name=\"A\"><value "
        "type=\"REG_SZ\">&e;</value>"
        "</key></registry>",
    };
    for (const char* content : files) {
        m_registry.Write(content);
        const ScopedDebugOutputCapture output;
        HKEY key = nullptr;
        // Creating must fail just as opening does. Treating an unusable file as an empty registry
        // would let the next write destroy what it holds.
        EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"A", 0, KEY_READ, &key), ERROR_INVALID_DATA) << content;
        EXPECT_EQ(
            RegCreateKeyEx(HKEY_CLASSES_ROOT, L"B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_DATA)
            << content;
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(m_registry.Contents(), content);
        EXPECT_NE(output.Text().find(L"is not usable"), std::wstring::npos) << content;
    }
    // Once repaired, the registry works again.
    m_registry.Write("<registry/>");
    // The earlier failures are not remembered: the repaired file is read afresh in the same
    // process.
    RegistryKey key;
    EXPECT_EQ(key.Create(HKEY_CLASSES_ROOT, L"B"), ERROR_SUCCESS);
}

TEST_F(Registry, KeyNamesIgnoreCaseTheSameWayInEveryProcessLocale) {
    // Names written under one locale must be found under the other, so the mixed pairs matter as
    // much as the equal ones.
    const struct {
        const char* createdIn;
        const char* openedIn;
    } cases[] = {{"C", "C"}, {"C.UTF-8", "C.UTF-8"}, {"C", "C.UTF-8"}, {"C.UTF-8", "C"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.createdIn) + " then " + c.openedIn);
        // A null subkey empties the root key but leaves the root itself, so each pair starts
        // without the keys of the one before, and the first pass succeeds on an empty root.
        ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, nullptr), ERROR_SUCCESS);
        {
            // Declared before the key, so it is destroyed after it: the close that writes the file
            // still runs under this locale.
            const ScopedLocale locale(c.createdIn);
            ASSERT_TRUE(locale.Set());
            RegistryKey key;
            ASSERT_EQ(
                key.Create(HKEY_CURRENT_USER, L"\u00C4rger\\\u03A3\u0399\u03A3\u03A5\u03A6\u039F\u03A3"),
                ERROR_SUCCESS);
            ASSERT_EQ(key.SetDword(L"\u00D6l", 1), ERROR_SUCCESS);
        }
        const ScopedLocale locale(c.openedIn);
        ASSERT_TRUE(locale.Set());
        RegistryKey key;
        // Differs from the stored name only by U+03AF, an accented iota, in place of U+03B9.
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"\u00E4rger\\\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2"),
                  ERROR_FILE_NOT_FOUND)
            << "an accent is no case";
        // The capital sigma U+03A3 matches both small forms, U+03C3 inside the word and U+03C2 at
        // its end.
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"\u00E4rger\\\u03C3\u03B9\u03C3\u03C5\u03C6\u03BF\u03C2"),
                  ERROR_SUCCESS);
        EXPECT_EQ(key.QueryDword(L"\u00F6L"), 1u);
        EXPECT_EQ(key.Open(HKEY_CURRENT_USER, L"Arger"), ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(Registry, RefusesWritesThatWouldLeaveAnUnreadableFile) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software"), ERROR_SUCCESS);
    const std::string before = m_registry.Contents();
    // Builds "Deep" followed by depth times "\k", so 300 asks for 301 levels below the root key.
    const auto nested = [](int depth) {
        std::wstring path = L"Deep";
        for (int i = 0; i < depth; ++i)
            path += L"\\k";
        RegistryKey key;
        return key.Create(HKEY_CURRENT_USER, path);
    };
    // Refused at 11 million characters, while the 1 million at the end of the test are kept: the
    // limit lies between the two.
    const std::wstring huge(11'000'000, L'x');
    const struct {
        const char* what;
        std::function<LSTATUS()> write;
    } cases[] = {
        {"a key nested deeper than the file can hold", [&] { return nested(300); }},
        {"a key nested deeper than any registry", [&] { return nested(100000); }},
        {"a value of many megabytes", [&] { return key.SetString(L"huge", huge); }},
    };
    for (const auto& c : cases) {
        const ScopedDebugOutputCapture output;
        // The refusal comes from the changing call itself, not from a later close or flush, so the
        // caller learns which change was too much.
        EXPECT_EQ(c.write(), ERROR_CANTWRITE) << c.what;
        EXPECT_TRUE(m_registry.Contents() == before) << c.what;
        EXPECT_NE(output.Text().find(L"is left unchanged"), std::wstring::npos) << c.what;
        // A refused change must not stay pending in memory either, or it would surface in queries
        // and block later writes.
        EXPECT_EQ(key.QueryString(L"huge"), std::nullopt) << c.what;
        RegistryKey nested;
        // Looks for the first level only: a refused path must not leave its upper part behind.
        EXPECT_EQ(nested.Open(HKEY_CURRENT_USER, L"Deep"), ERROR_FILE_NOT_FOUND) << c.what;
    }
    // A value near the size that is refused is kept.
    ASSERT_EQ(key.SetString(L"large", std::wstring(1'000'000, L'y')), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryString(L"large"), std::wstring(1'000'000, L'y'));
}

TEST_F(Registry, ReadsOnlyARegularFileOfBoundedSize) {
    const std::string file = m_registry.File();
    // A blocking open of a FIFO waits for a writer and /dev/zero has no end, so the test finishing
    // at all is part of the check. The last case exceeds 33,554,432 bytes by the 21 of its two
    // tags.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a link to a device", [&] { ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0); }},
        {"a folder", [&] { ASSERT_EQ(::mkdir(file.c_str(), 0700), 0); }},
        {"a link to nothing", [&] { ASSERT_EQ(::symlink("missing.xml", file.c_str()), 0); }},
        {"a registry larger than 32 MiB",
         [&] { m_registry.Write("<registry>" + std::string(32 << 20, ' ') + "</registry>"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a link itself, not its target, and does nothing if the path is free. Leftovers
        // would make the next mkfifo, symlink or mkdir fail.
        std::filesystem::remove(file);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
            << "no file is an empty registry";
        c.make();
        const mode_t kind = KindAt(file);
        const ScopedDebugOutputCapture output;
        // A link to nothing counts as unusable, unlike a path with nothing at it, which was an
        // empty registry just above.
        EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"A", 0, KEY_READ, &key), ERROR_INVALID_DATA);
        EXPECT_EQ(
            RegCreateKeyEx(HKEY_CLASSES_ROOT, L"B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_DATA);
        EXPECT_EQ(key, nullptr);
        // A write that renames a new file onto the path would turn any of these objects into a
        // regular file.
        EXPECT_EQ(KindAt(file), kind) << "replaced";
        EXPECT_NE(output.Text().find(L"is not usable"), std::wstring::npos);
        std::filesystem::remove(file);
    }
}

// A link at the registry path is followed for reading and writing, and stays a link.
TEST_F(Registry, WritesThroughASymbolicLinkAtItsPath) {
    const auto target = m_registry.Folder() / "elsewhere" / "real.xml";
    std::filesystem::create_directories(target.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // registry is opened.
    std::ofstream(target)
        << "<registry><key name=\"HKEY_CURRENT_USER\"><key name=\"Before\"/></key></registry>";
    // The relative target is resolved from the folder of the link, where "elsewhere" lies.
    ASSERT_EQ(::symlink("elsewhere/real.xml", m_registry.File().c_str()), 0);
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Before"), ERROR_SUCCESS);
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"After"), ERROR_SUCCESS);
    key.Close();
    // Renaming a new file onto the link's own path would replace the link, so the write has to
    // land at the resolved target.
    EXPECT_EQ(KindAt(m_registry.File()), S_IFLNK);
    std::ifstream written(target);
    const std::string content((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("\"After\""), std::string::npos);
    EXPECT_NE(content.find("\"Before\""), std::string::npos);
}

// Loading is linear in the number of keys; a duplicate is still found.
TEST_F(Registry, LoadsTwoHundredThousandKeys) {
    constexpr int kKeys = 200000;
    // Left without its closing tags so that the second half of the test can append one more key.
    std::string file = "<registry><key name=\"HKEY_CLASSES_ROOT\">";
    for (int i = 0; i < kKeys; ++i)
        file += "<key name=\"k" + std::to_string(i) + "\"><value type=\"REG_DWORD\">" + std::to_string(i) +
                "</value></key>";
    m_registry.Write(file + "</key></registry>");
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, L"K199999"), ERROR_SUCCESS);
    // The values carry no name attribute, which makes each the default value of its key, found
    // under the empty name.
    EXPECT_EQ(key.QueryDword(L""), 199999u);
    wchar_t name[16];
    DWORD nameSize = std::size(name);
    // Enumeration follows the order of the file here, so the last index, 199999, gives the last
    // key written.
    ASSERT_EQ(RegEnumKeyEx(HKEY_CLASSES_ROOT, kKeys - 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, L"k199999");

    // "K0" equals the existing "k0" when case is ignored. The duplicate makes the whole file
    // unusable, so even the unrelated "k1" cannot be opened.
    m_registry.Write(file + "<key name=\"K0\"/></key></registry>");
    const ScopedDebugOutputCapture output;
    EXPECT_EQ(key.Open(HKEY_CLASSES_ROOT, L"k1"), ERROR_INVALID_DATA);
    EXPECT_NE(output.Text().find(L"a key named twice"), std::wstring::npos);
}

TEST_F(Registry, AMissingFileIsAnEmptyRegistryAndItsFolderIsCreated) {
    const std::string nested = (m_registry.Folder() / "deeper" / "registry.xml").string();
    // Changed after the fixture is set up: the path is taken from the environment again, not kept
    // from an earlier call.
    setenv("ZELMAR_REGISTRY", nested.c_str(), 1);
    // Widening byte by byte is right only while the path is plain ASCII.
    EXPECT_EQ(RegistryFilePath(), std::wstring(nested.begin(), nested.end()));
    RegistryKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, L"Software"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, L""), ERROR_SUCCESS); // a root always exists
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, L"Software"), ERROR_SUCCESS);
    // The create alone leaves the file unwritten; this close writes it and makes the missing
    // folder.
    key.Close();
    EXPECT_TRUE(std::filesystem::exists(nested));
}

TEST_F(Registry, ConcurrentWritersOfThreadsAndProcessesLoseNothing) {
    constexpr int kValues = 15;
    // Each writer uses its own key, which is closed as the lambda returns. The child's last
    // changes are therefore written before its _exit runs.
    const auto writeValues = [](const std::wstring& prefix) {
        RegistryKey key;
        if (key.Create(HKEY_CURRENT_USER, L"Shared") != ERROR_SUCCESS)
            return false;
        for (int i = 0; i < kValues; ++i) {
            if (key.SetDword(prefix + std::to_wstring(i), static_cast<DWORD>(i)) != ERROR_SUCCESS)
                return false;
        }
        return true;
    };
    // Forked before the threads start: a child has only the thread that called fork, and a lock
    // held by any other would stay locked in it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips destructors and exit handlers, so the child neither cleans up the scratch folder
    // the parent still uses nor reports test results.
    if (child == 0)
        _exit(writeValues(L"process") ? 0 : 1);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (const wchar_t* prefix : {L"first", L"second"}) {
        // The prefix is captured by value because the loop moves on while the thread runs; the
        // counter is shared by reference and atomic.
        threads.emplace_back([&, prefix] {
            if (!writeValues(prefix))
                ++failures;
        });
    }
    for (auto& thread : threads)
        thread.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failures, 0);

    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Shared"), ERROR_SUCCESS);
    // All 45 values, 15 from each of three writers, must be there. A writer that stored its own
    // stale view would have erased some of the others'.
    for (const wchar_t* prefix : {L"process", L"first", L"second"}) {
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(key.QueryDword(prefix + std::to_wstring(i)), static_cast<DWORD>(i)) << prefix << i;
    }
}

// A file replaced twice within one tick of the file system's clock can get
// back the inode number of the file it replaced, with the same size and the
// same modification time: what this process knew of the file then looks
// current. Here another writer's change is made in place and the old times are
// put back, which leaves the file looking exactly that way.
TEST_F(Registry, AWriteBuildsOnTheFileEvenWhenItLooksUnchanged) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Shared"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(L"other", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key.Get()), ERROR_SUCCESS);
    // Reading the value back makes sure the process knows the file's present state before it is
    // changed underneath.
    ASSERT_EQ(key.QueryDword(L"other"), 1u);

    struct stat before {};
    ASSERT_EQ(::stat(m_registry.File().c_str(), &before), 0);
    std::string contents = m_registry.Contents();
    const auto digit = contents.find(">1</value>");
    ASSERT_NE(digit, std::string::npos);
    // One digit for another keeps the size the same; the offset of 1 skips the ">".
    contents[digit + 1] = '7';
    {
        // Opening for both reading and writing neither truncates nor replaces the file, so the
        // inode stays. The scope closes the stream before the times are put back; a later flush
        // would set a new modification time.
        std::fstream file(m_registry.File(), std::ios::in | std::ios::out | std::ios::binary);
        file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_registry.File().c_str(), times, 0), 0);

    ASSERT_EQ(key.SetDword(L"own", 2), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key.Get()), ERROR_SUCCESS);
    // A write built on the remembered state would have put the 1 back.
    EXPECT_EQ(key.QueryDword(L"other"), 7u);
    EXPECT_EQ(key.QueryDword(L"own"), 2u);
}

TEST_F(Registry, AWriteKeepsThePermissionsOfTheFile) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Shared"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(L"first", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key.Get()), ERROR_SUCCESS);
    // Set between two writes. If the second one replaces the file by a new one, the mode has to be
    // carried over.
    ASSERT_EQ(::chmod(m_registry.File().c_str(), 0640), 0);

    ASSERT_EQ(key.SetDword(L"second", 2), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key.Get()), ERROR_SUCCESS);
    struct stat info {};
    ASSERT_EQ(::stat(m_registry.File().c_str(), &info), 0);
    // The mask removes the file type bits and keeps the permissions with the set-id and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A write killed between creating its temporary file and renaming it leaves
// the temporary behind; the next write removes such files (a read does not),
// and nothing else beside the registry.
TEST_F(Registry, TheNextWriteRemovesTemporaryFilesThatAKilledWriteLeft) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Stale"), ERROR_SUCCESS);
    const std::filesystem::path folder = m_registry.Folder();
    // A temporary's name is that of the registry file, a dot and exactly six letters or digits.
    const std::vector<std::string> stale = {"registry.xml.aB3xY9", "registry.xml.000000"};
    // Near misses of that pattern: four, five or seven characters, a hyphen, another base name,
    // and no dot before the six.
    const std::vector<std::string> kept = {"registry.xml.lock",    "registry.xml.aB3xY",
                                           "registry.xml.aB3xY90", "registry.xml.aB-xY9",
                                           "other.xml.aB3xY9",     "registry.xmlXaB3xY9"};
    for (const std::string& name : stale)
        std::ofstream(folder / name) << "<registry>";
    for (const std::string& name : kept)
        std::ofstream(folder / name) << "kept";
    // The name fits the pattern, but a folder is no temporary file and must survive.
    std::filesystem::create_directory(folder / "registry.xml.DIR123");

    EXPECT_FALSE(key.QueryDword(L"absent").has_value());
    for (const std::string& name : stale)
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name << " removed by a read";

    ASSERT_EQ(key.SetDword(L"value", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key.Get()), ERROR_SUCCESS);
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "registry.xml.DIR123"));
    EXPECT_EQ(key.QueryDword(L"value"), std::optional<DWORD>(1));
}
// Values set and read cost no write; the file is rewritten once for each key
// closed after a change, each flush, each change through a root key and each
// batch, however many changes they carry.
TEST_F(Registry, WritesTheFileOncePerKeyClosedFlushOrBatch) {
    RegistryKey key;
    const DWORD number = 5;
    // The steps share one key and build on each other's results, so their order matters. Each
    // count covers the rewrites since the previous Rewrites() call.
    const struct {
        const char* what;
        // A fatal assertion returns only from the lambda it stands in, so the loop goes on to the
        // count and the next step.
        std::function<void()> step;
        int rewrites;
    } steps[] = {
        {"a key created and values set and read",
         [&] {
             ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software\\Counted"), ERROR_SUCCESS);
             for (DWORD i = 0; i < 20; ++i) {
                 ASSERT_EQ(key.SetDword(L"v" + std::to_wstring(i), i), ERROR_SUCCESS);
                 ASSERT_EQ(key.QueryDword(L"v" + std::to_wstring(i)), i);
             }
         },
         0},
        {"that key closed", [&] { key.Close(); }, 1},
        {"keys opened, read and closed, an existing key created and closed",
         [&] {
             ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\Counted"), ERROR_SUCCESS);
             ASSERT_EQ(key.QueryDword(L"v3"), 3u);
             // Creating a key that exists and deleting one that does not change nothing, so the
             // close has nothing to write.
             ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software\\Counted"), ERROR_SUCCESS);
             ASSERT_EQ(key.DeleteSubKeyTree(L"Missing"), ERROR_FILE_NOT_FOUND);
             key.Close();
         },
         0},
        {"values changed and deleted, then flushed twice",
         [&] {
             ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software\\Counted"), ERROR_SUCCESS);
             ASSERT_EQ(key.SetString(L"v1", L"text"), ERROR_SUCCESS);
             ASSERT_EQ(key.DeleteValue(L"v2"), ERROR_SUCCESS);
             ASSERT_EQ(RegFlushKey(key.Get()), ERROR_SUCCESS);
             // The first flush left nothing pending, so neither this one nor the close after it
             // writes again.
             ASSERT_EQ(RegFlushKey(key.Get()), ERROR_SUCCESS);
             key.Close();
         },
         1},
        {"a value set through a root key",
         [&] {
             // Root keys are not opened and closed by the caller, so a change made directly
             // through one is written at once.
             ASSERT_EQ(RegSetValueEx(HKEY_CURRENT_USER, L"Root", 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&number), sizeof number),
                       ERROR_SUCCESS);
         },
         1},
        {"a batch over many keys and a tree deleted through a root key",
         [&] {
             // Outside a batch the ten closes and the delete through the root key would each
             // write, 11 times in all; the batch defers them to one.
             RegistryWriteBatch batch;
             for (int i = 0; i < 10; ++i) {
                 RegistryKey part;
                 ASSERT_EQ(part.Create(HKEY_CLASSES_ROOT, L"Batch\\Part" + std::to_wstring(i)),
                           ERROR_SUCCESS);
                 ASSERT_EQ(part.SetDword(L"", number), ERROR_SUCCESS);
             }
             ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, L"Software\\Counted"), ERROR_SUCCESS);
             { RegistryWriteBatch nested; }
             EXPECT_EQ(batch.End(), ERROR_SUCCESS);
             // A second End() has nothing left to write and still succeeds. The nested batch did
             // not write on its own either, or the count would exceed 1.
             EXPECT_EQ(batch.End(), ERROR_SUCCESS);
         },
         1},
    };
    ASSERT_EQ(m_registry.Rewrites(), 0);
    for (const auto& s : steps) {
        s.step();
        EXPECT_EQ(m_registry.Rewrites(), s.rewrites) << s.what;
    }
    EXPECT_EQ(key.Open(HKEY_CLASSES_ROOT, L"Batch\\Part9"), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryDword(L""), number);
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\Counted"), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(m_registry.Contents().find("\"Part9\""), std::string::npos);
    EXPECT_EQ(m_registry.Contents().find("\"Counted\""), std::string::npos);
}

// Unwritten changes are applied to the file as it is when they are written:
// what another process wrote meanwhile stays, and a change to a key that
// another process deleted meanwhile is dropped, not the key brought back.
TEST_F(Registry, UnwrittenChangesLandOnWhatAnotherProcessWroteMeanwhile) {
    RegistryKey kept, deleted;
    ASSERT_EQ(kept.Create(HKEY_CURRENT_USER, L"Kept"), ERROR_SUCCESS);
    ASSERT_EQ(deleted.Create(HKEY_CURRENT_USER, L"Deleted"), ERROR_SUCCESS);
    // This flush stores both new keys. Were the creation of "Deleted" still pending, its close
    // below would bring the key back.
    ASSERT_EQ(RegFlushKey(kept.Get()), ERROR_SUCCESS);
    ASSERT_EQ(kept.SetDword(L"own", 1), ERROR_SUCCESS);
    ASSERT_EQ(deleted.SetDword(L"lost", 2), ERROR_SUCCESS);

    // Stands in for another process: it adds "other", knows nothing of "own" and has dropped the
    // key "Deleted".
    m_registry.Write("<registry><key name=\"HKEY_CURRENT_USER\"><key name=\"Kept\">"
                     "<value name=\"other\" type=\"REG_DWORD\">7</value></key></key></registry>");
    EXPECT_EQ(kept.QueryDword(L"own"), 1u) << "seen before it is written";
    // A query combines the file's present content with the changes still pending here, so both
    // values show before anything is written.
    EXPECT_EQ(kept.QueryDword(L"other"), 7u);
    kept.Close();
    deleted.Close();

    const std::string contents = m_registry.Contents();
    EXPECT_NE(contents.find("name=\"own\""), std::string::npos);
    EXPECT_NE(contents.find("name=\"other\""), std::string::npos);
    EXPECT_EQ(contents.find("Deleted"), std::string::npos);
    EXPECT_EQ(contents.find("lost"), std::string::npos);
}

// Sets the process's file size limit for one scope, with the signal that
// exceeding it raises ignored, so that a write fails part-way instead.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Ignored before the limit is lowered, because SIGXFSZ ends the process by default. Once
        // it is ignored, the write returns an error instead.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        // Only the soft limit is lowered; the hard limit stays, so an unprivileged process can
        // raise the soft one again.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first and the handler second: the other way round, a write in between
    // could still end the process.
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = SIG_DFL;
};

// A write that fails part-way (the disk full, here a file size limit) leaves
// the old file whole and no temporary beside it; the change stays visible and
// the next write stores it.
TEST_F(Registry, AWriteThatFailsLeavesTheOldFileWholeAndKeepsTheChange) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Kept"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"old", L"value"), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key.Get()), ERROR_SUCCESS);
    const std::string before = m_registry.Contents();
    // Discards the count so far, so that the checks below see only what follows.
    m_registry.Rewrites();

    ASSERT_EQ(key.SetString(L"new", std::wstring(100'000, L'n')), ERROR_SUCCESS);
    {
        // Leaves room for the old content plus 100 bytes, far less than the 100,000 new
        // characters, so the write starts and then fails.
        const ScopedFileSizeLimit limit(before.size() + 100);
        EXPECT_EQ(RegFlushKey(key.Get()), ERROR_CANTWRITE);
        HKEY other = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"Kept", 0, KEY_READ, &other), ERROR_SUCCESS);
        // Even a handle opened for reading alone writes the process's pending changes when closed,
        // so it reports the failure.
        EXPECT_EQ(RegCloseKey(other), ERROR_CANTWRITE) << "a close writes too";
    }
    EXPECT_EQ(m_registry.Rewrites(), 0);
    EXPECT_EQ(m_registry.Contents(), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_registry.Folder()))
        ++entries;
    EXPECT_EQ(entries, 2u) << "only the file and its lock";

    // The change is pending in the process and not tied to the handle that made it, so another
    // handle sees it and its flush stores it.
    RegistryKey again;
    ASSERT_EQ(again.Open(HKEY_CURRENT_USER, L"Kept"), ERROR_SUCCESS);
    EXPECT_EQ(again.QueryString(L"new"), std::wstring(100'000, L'n'));
    ASSERT_EQ(RegFlushKey(again.Get()), ERROR_SUCCESS);
    EXPECT_EQ(m_registry.Rewrites(), 1);
    EXPECT_NE(m_registry.Contents().find("name=\"new\""), std::string::npos);
    EXPECT_NE(m_registry.Contents().find("name=\"old\""), std::string::npos);
}
} // namespace
