#pragma once
// The registry: keys below HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE holding string (REG_SZ) and DWORD values, a nameless
// value being the key's default value. Key and value names compare without
// regard to case and keep the case they were created with.
//
// The store is one XML file: $ZELMAR_REGISTRY, else
// <configuration folder>/zelmar/registry.xml. Every call sees the file's
// current state with this process's changes. A change is written when the key
// it was made through is closed or flushed (any close or flush writes all of
// the process's changes in one rewrite), at once when made through a root
// key, and at the end of a RegistryWriteBatch when one is open on the thread;
// what is left is written as the process ends. A write replaces the file by a
// temporary one, under a lock file shared with other processes, and applies
// the changes to the file as it is then; one that would leave its bytes as
// they are is skipped. A write that fails leaves the old file whole and keeps
// the changes for the next one. A symbolic link
// at the path is followed: the file it leads to is read and replaced, and the
// link stays.
// A file that cannot be read as a registry (also anything but a regular file,
// a file above 32 MiB, or a link that leads to no file) makes every call fail
// with ERROR_INVALID_DATA and is never overwritten: the reason goes to the
// debugger output, and the file must be repaired or removed by hand.
// A change that could not be read back from the file (a key nested too
// deeply, values too large) fails with ERROR_CANTWRITE and changes nothing.
//
// REG_SZ data are wchar_t units with a terminating null; sizes are in bytes.
// Thread: any; one process-wide lock serialises the calls.
#include "platform/system/ErrorCodes.h"

#include <cstdint>
#include <string>

struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens the key, creating it and its missing parents. The class, options
// and security arguments are accepted and ignored.
LSTATUS RegCreateKeyEx(HKEY key, LPCOLESTR subKey, DWORD reserved, LPOLESTR keyClass, DWORD options,
                       REGSAM access, const void* security, PHKEY result, DWORD* disposition);
// Opens an existing key; a null or empty sub-key opens the key itself again.
LSTATUS RegOpenKeyEx(HKEY key, LPCOLESTR subKey, DWORD options, REGSAM access, PHKEY result);
// Closes the key and, unless a RegistryWriteBatch is open on the thread,
// writes the process's unwritten changes, whose status it answers.
LSTATUS RegCloseKey(HKEY key);
// Writes the process's unwritten changes.
LSTATUS RegFlushKey(HKEY key);
LSTATUS RegSetValueEx(HKEY key, LPCOLESTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                      DWORD size);
// Without a buffer only the type and the size are answered; a buffer too
// small gives ERROR_MORE_DATA with the size needed.
LSTATUS RegQueryValueEx(HKEY key, LPCOLESTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegDeleteValue(HKEY key, LPCOLESTR valueName);
// Deletes the sub-key with everything below it; without a sub-key, empties
// the key itself.
LSTATUS RegDeleteTree(HKEY key, LPCOLESTR subKey);
// The name of the sub-key at the index (in creation order); ERROR_NO_MORE_ITEMS
// past the last. The size is in characters without the terminating null.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPOLESTR name, DWORD* nameSize, DWORD* reserved,
                     LPOLESTR keyClass, DWORD* classSize, void* lastWriteTime);

// The file the registry is kept in.
std::wstring RegistryFilePath();
