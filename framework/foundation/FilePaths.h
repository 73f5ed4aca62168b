#pragma once
// Joining of paths and URL segments, the folder of a module and an existence
// test, in the Linux path form ("/" separates folders).
// Thread: any. Stateless.
#include <string>

// The framework's name for the platform's JoinPath: the relative path below
// the folder in the Linux form, so ".\XML\a.xml" below "" is "XML/a.xml"
// (the current folder) and an absolute path stands alone.
std::wstring CombinePath(const std::wstring& folder, const std::wstring& relative);
// The two segments with one "/" between them.
std::wstring CombineURL(const std::wstring& first, const std::wstring& second);
// The folder of the module that holds the address, with a trailing "/"; empty
// when no loaded module holds it.
std::wstring GetModuleFolder(const void* addressInModule);
// True for an existing file or folder.
bool FileExists(const std::wstring& path);
