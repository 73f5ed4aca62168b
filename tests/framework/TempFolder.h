/*
 * Ties a directory on disk to the lifetime of one object, so that a test can write files, pass
 * their wide paths on and read them back.
 */
#pragma once
// A fresh folder below the system's temporary folder, removed with its
// content when the test ends.
#include "platform/com/Guid.h"
#include "platform/system/TextConversion.h"

#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
public:
    // The new GUID in the name keeps tests that run at the same time apart.
    TempFolder()
        : m_path(std::filesystem::temp_directory_path() /
                 ("zelmar-" + WideToUtf8(GuidToRpcString(NewGuid())))) {
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        // With an error code remove_all does not throw, which in a destructor would end the
        // process.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::wstring File(const std::string& relative) const { return Utf8ToWide((m_path / relative).string()); }

    // Writes UTF-8 text to the relative path, creating its folders.
    std::wstring Write(const std::string& relative, const std::string& content) const {
        const auto path = m_path / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes with this statement, before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return Utf8ToWide(path.string());
    }

    static std::string Read(const std::wstring& path) {
        std::ifstream in(std::filesystem::path(WideToUtf8(path)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_path;
};
