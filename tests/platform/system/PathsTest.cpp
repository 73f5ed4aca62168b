/*
 * Exercises path joining, module lookup, user folders and folder creation against the real
 * environment and file system. Inputs mix both kinds of slash, while the joined results use
 * forward slashes alone. Tests that need a place to work take a scratch folder from
 * TemporaryRegistry, whose registry file doubles as the plain file to probe.
 */
#include "platform/system/Paths.h"

#include "fixtures/TemporaryRegistry.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

namespace {
TEST(Paths, JoinsInTheLinuxForm) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* relative;
        const wchar_t* expected;
    };
    // Joining drops "." and empty segments, so "./a//b/./c" adds "a/b/c"; ".." stays unresolved,
    // and an absolute second part replaces the folder.
    const Case cases[] = {
        {L"/opt/zelmar", L".\\XML\\DTMSettings.xml", L"/opt/zelmar/XML/DTMSettings.xml"},
        {L"/opt/zelmar/", L"NLS\\Language.xml", L"/opt/zelmar/NLS/Language.xml"},
        {L"/opt/zelmar\\", L"./a//b/./c", L"/opt/zelmar/a/b/c"},
        {L"/opt/zelmar", L"/etc/absolute", L"/etc/absolute"},
        {L"/opt/zelmar", L"", L"/opt/zelmar"},
        {L"", L".\\XML\\a.xml", L"XML/a.xml"},
        {L"/", L"file", L"/file"},
        {L"relative\\folder", L"..\\up", L"relative/folder/../up"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinPath(c.folder, c.relative), c.expected) << c.folder << L" + " << c.relative;
    }
}

TEST(Paths, FindsTheModuleOfAnAddress) {
    const char* bin = std::getenv("ZELMAR_TEST_BIN");
    ASSERT_NE(bin, nullptr);
    const auto canonical = std::filesystem::canonical(bin).wstring();
    // Static storage places the constant in the executable's own image; an automatic variable
    // would lie on the stack, which belongs to no module.
    static const int kInThisExecutable = 0;
    EXPECT_EQ(ModuleFolder(&kInThisExecutable), canonical);
    // The platform's own functions live in its shared library beside the tests.
    const std::wstring platform = ModulePath(reinterpret_cast<const void*>(&JoinPath));
    EXPECT_EQ(platform, canonical + L"/libplatform.so");
    EXPECT_TRUE(IsFile(platform));
    EXPECT_EQ(ModulePath(nullptr), L"");
}

TEST(Paths, UserFoldersFollowXdgAndHome) {
    const TemporaryRegistry scratch;
    const std::wstring home = Utf8ToWide(scratch.Folder().string());
    const char* savedHome = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string restoreHome = savedHome ? savedHome : "";
    setenv("HOME", scratch.Folder().c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ApplicationDataFolder(), home + L"/.local/share");
    EXPECT_EQ(ConfigurationFolder(), home + L"/.config");
    setenv("XDG_DATA_HOME", "/data/here", 1);
    // A relative XDG path is ignored, so the default below HOME applies.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(ApplicationDataFolder(), L"/data/here");
    EXPECT_EQ(ConfigurationFolder(), home + L"/.config");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", restoreHome.c_str(), 1);
}

TEST(Paths, CreatesFolderTreesAndTellsFilesFromFolders) {
    const TemporaryRegistry scratch;
    const std::wstring base = Utf8ToWide(scratch.Folder().string());
    const std::wstring deep = base + L"\\one\\two/three";
    // Joining with an empty second part only tidies the separators, turning the mixed slashes into
    // forward ones.
    EXPECT_FALSE(IsFolder(JoinPath(deep, L"")));
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, deep.c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(IsFolder(base + L"/one/two/three"));
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, deep.c_str(), nullptr), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, L"relative/path", nullptr), ERROR_BAD_PATHNAME);
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, nullptr, nullptr), ERROR_BAD_PATHNAME);

    scratch.Write("x");
    const std::wstring file = Utf8ToWide(scratch.File());
    EXPECT_TRUE(IsFile(file));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_FALSE(IsFile(base));
    EXPECT_FALSE(IsFile(base + L"/missing"));
    // A plain file stands where a parent folder is needed, so nothing can be created below it.
    EXPECT_EQ(SHCreateDirectoryEx(nullptr, (file + L"/below").c_str(), nullptr), ERROR_PATH_NOT_FOUND);
}
} // namespace
