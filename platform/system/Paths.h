#pragma once
// File-system services: where a module lives, the user's folders, path
// joining in the Linux form, existence tests and folder creation.
// Thread: any.
#include "platform/system/ErrorCodes.h"

#include <string>
#include <string_view>

// Absolute path of the shared library (or executable) that holds the address;
// empty when no loaded module holds it. Pass an address inside the caller's
// own module (a function or a static object of it).
std::wstring ModulePath(const void* addressInModule);
// The folder of that module, without a trailing "/".
std::wstring ModuleFolder(const void* addressInModule);

// The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share.
std::wstring ApplicationDataFolder();
// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
std::wstring ConfigurationFolder();

// The system's path form turned into the Linux one: "\" becomes "/", "."
// segments and repeated separators go. ".\XML\a.xml" gives "XML/a.xml".
std::wstring ToLinuxPath(std::wstring_view path);
// The relative path below the folder, both in the Linux form; an absolute
// second path stands alone and an empty one gives the folder.
std::wstring JoinPath(std::wstring_view folder, std::wstring_view relative);

bool IsFile(std::wstring_view path);
bool IsFolder(std::wstring_view path);

// Creates the folder and every missing parent. ERROR_SUCCESS when created,
// ERROR_ALREADY_EXISTS when it was there, ERROR_BAD_PATHNAME for an empty or
// relative path, ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED otherwise. The
// window and security arguments are accepted and ignored.
LSTATUS SHCreateDirectoryEx(void* window, LPCOLESTR path, const void* security);
