#pragma once
// An open registry key that closes itself, with typed access to its values.
// Thread: any; one object is used by one thread at a time. Owner: the caller.
#include "platform/system/Registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(RegistryKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() { Close(); }

    // Opens the key, creating what is missing.
    LSTATUS Create(HKEY parent, std::wstring_view subKey, REGSAM access = KEY_READ | KEY_WRITE);
    LSTATUS Open(HKEY parent, std::wstring_view subKey, REGSAM access = KEY_READ);
    void Close();

    HKEY Get() const { return m_key; }

    // An empty name addresses the default value.
    LSTATUS SetString(std::wstring_view name, std::wstring_view value);
    LSTATUS SetDword(std::wstring_view name, DWORD value);
    // Nothing when the value is missing or of another type.
    std::optional<std::wstring> QueryString(std::wstring_view name) const;
    std::optional<DWORD> QueryDword(std::wstring_view name) const;
    LSTATUS DeleteValue(std::wstring_view name);
    LSTATUS DeleteSubKeyTree(std::wstring_view subKey);

private:
    HKEY m_key = nullptr;
};
