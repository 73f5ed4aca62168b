/*
 * Finds modules and the user's folders, and builds, tests and creates paths. Paths are wide text
 * here and become UTF-8 only for the system calls. JoinPath, the XDG folders and
 * SHCreateDirectoryEx bring their input into one form through ToLinuxPath, while IsFile and
 * IsFolder test the path as given.
 */
#include "platform/system/Paths.h"

#include "platform/system/TextConversion.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
std::wstring HomeFolder() {
    // An empty HOME counts as unset; the password entry comes next and "/tmp" last.
    if (const char* home = std::getenv("HOME"); home && *home)
        return Utf8ToWide(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return Utf8ToWide(entry->pw_dir);
    return L"/tmp";
}

// An absolute XDG variable wins; a relative one is ignored, as the XDG
// base-directory rules ask.
std::wstring XdgFolder(const char* variable, std::wstring_view fallbackBelowHome) {
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return ToLinuxPath(Utf8ToWide(value));
    return JoinPath(HomeFolder(), fallbackBelowHome);
}

// "/usr/lib/a.so" gives "/usr/lib", "/a.so" gives "/" and a name without a slash gives an empty
// folder.
std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.rfind(L'/');
    if (slash == std::wstring::npos)
        return {};
    return slash == 0 ? L"/" : path.substr(0, slash);
}

bool StatPath(std::wstring_view path, struct stat& info) {
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return !path.empty() && ::stat(WideToUtf8(path).c_str(), &info) == 0;
}
} // namespace

std::wstring ModulePath(const void* addressInModule) {
    Dl_info info{};
    if (!addressInModule || dladdr(addressInModule, &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    if (!path.empty() && path.front() == '/')
        return Utf8ToWide(path);
    // A library opened by a relative name is found from the current folder;
    // the main program is named without a path, and the kernel knows it.
    if (char* resolved = path.empty() ? nullptr : realpath(path.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
        return Utf8ToWide(path);
    }
    char buffer[4096];
    // readlink writes no terminating null, so the text is built from the returned length; a
    // failure gives -1 and so an empty path.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? Utf8ToWide(std::string_view(buffer, static_cast<std::size_t>(length)))
                      : std::wstring();
}

std::wstring ModuleFolder(const void* addressInModule) {
    return FolderOf(ModulePath(addressInModule));
}

std::wstring ApplicationDataFolder() {
    return XdgFolder("XDG_DATA_HOME", L".local/share");
}

std::wstring ConfigurationFolder() {
    return XdgFolder("XDG_CONFIG_HOME", L".config");
}

std::wstring ToLinuxPath(std::wstring_view path) {
    std::wstring result;
    if (!path.empty() && (path.front() == L'/' || path.front() == L'\\'))
        result = L"/";
    std::size_t start = 0;
    // Each round takes one segment. "\a\.\b\" starts as "/", takes "a", drops ".", takes "b" and
    // ends as "/a/b" without the trailing separator. A ".." segment is kept as it is.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of(L"/\\", start);
        if (end == std::wstring_view::npos)
            end = path.size();
        const std::wstring_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != L".") {
            // The test on the last character prevents a second "/" after the leading one.
            if (!result.empty() && result.back() != L'/')
                result += L'/';
            result += segment;
        }
        start = end + 1;
    }
    return result;
}

std::wstring JoinPath(std::wstring_view folder, std::wstring_view relative) {
    const std::wstring second = ToLinuxPath(relative);
    if (!second.empty() && second.front() == L'/')
        return second;
    std::wstring result = ToLinuxPath(folder);
    if (second.empty())
        return result;
    if (!result.empty() && result.back() != L'/')
        result += L'/';
    return result + second;
}

bool IsFile(std::wstring_view path) {
    struct stat info {};
    return StatPath(path, info) && S_ISREG(info.st_mode);
}

bool IsFolder(std::wstring_view path) {
    struct stat info {};
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

LSTATUS SHCreateDirectoryEx(void*, LPCOLESTR path, const void*) {
    const std::wstring target = path ? ToLinuxPath(path) : std::wstring();
    if (target.empty() || target.front() != L'/')
        return ERROR_BAD_PATHNAME;
    // Tested first because the loop below accepts folders that exist and could not tell the two
    // results apart. It also settles the path "/".
    if (IsFolder(target))
        return ERROR_ALREADY_EXISTS;
    std::wstring partial;
    // Starts behind the leading "/" and makes one level a round: for "/a/b" first "/a", then
    // "/a/b".
    for (std::size_t start = 1; start <= target.size();) {
        std::size_t end = target.find(L'/', start);
        if (end == std::wstring::npos)
            end = target.size();
        partial = target.substr(0, end);
        // EEXIST covers parents that are already there and a folder that another process makes at
        // the same moment.
        if (::mkdir(WideToUtf8(partial).c_str(), 0777) != 0 && errno != EEXIST) {
            return errno == EACCES || errno == EROFS ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
        }
        start = end + 1;
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the end result is tested
    // once more.
    return IsFolder(target) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}
