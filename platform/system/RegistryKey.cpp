/*
 * Owns one registry handle and turns string views into the null-terminated names and byte sizes
 * that the Reg functions take. Create or Open fills the handle that the value calls then use,
 * after closing an earlier one. Setters and deletions pass on the status, while the queries turn a
 * failure into an empty optional.
 */
#include "platform/system/RegistryKey.h"

#include <vector>

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    // Without this test, moving a key onto itself would close it and leave it empty.
    if (this != &other) {
        Close();
        m_key = std::exchange(other.m_key, nullptr);
    }
    return *this;
}

LSTATUS RegistryKey::Create(HKEY parent, std::wstring_view subKey, REGSAM access) {
    // The parent must not be this object's own handle, which is closed here before the parent is
    // used.
    Close();
    return RegCreateKeyEx(parent, std::wstring(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                          nullptr, &m_key, nullptr);
}

LSTATUS RegistryKey::Open(HKEY parent, std::wstring_view subKey, REGSAM access) {
    Close();
    return RegOpenKeyEx(parent, std::wstring(subKey).c_str(), 0, access, &m_key);
}

void RegistryKey::Close() {
    // The member is cleared before the call, so a second Close does nothing. The status, which
    // covers writing pending changes, is dropped.
    if (m_key)
        RegCloseKey(std::exchange(m_key, nullptr));
}

LSTATUS RegistryKey::SetString(std::wstring_view name, std::wstring_view value) {
    const std::wstring text(value);
    return RegSetValueEx(m_key, std::wstring(name).c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS RegistryKey::SetDword(std::wstring_view name, DWORD value) {
    return RegSetValueEx(m_key, std::wstring(name).c_str(), 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::optional<std::wstring> RegistryKey::QueryString(std::wstring_view name) const {
    const std::wstring valueName(name);
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueEx(m_key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    // The value may change between the two calls; retry with the size then reported.
    for (;;) {
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueEx(m_key, valueName.c_str(), nullptr, &type,
                                               reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            return std::nullopt;
        // The size counts the terminating null, which is cut off: with a 4-byte wchar_t, "ab"
        // takes 12 bytes, and 12 / 4 - 1 gives 2 characters.
        return std::wstring(buffer.data(), size / sizeof(wchar_t) - 1);
    }
}

std::optional<DWORD> RegistryKey::QueryDword(std::wstring_view name) const {
    DWORD type = REG_NONE, value = 0, size = sizeof value;
    const LSTATUS status = RegQueryValueEx(m_key, std::wstring(name).c_str(), nullptr, &type,
                                           reinterpret_cast<BYTE*>(&value), &size);
    // A matching size does not prove the type: with a 4-byte wchar_t, an empty string's lone null
    // also fills the buffer exactly.
    if (status != ERROR_SUCCESS || type != REG_DWORD)
        return std::nullopt;
    return value;
}

LSTATUS RegistryKey::DeleteValue(std::wstring_view name) {
    return RegDeleteValue(m_key, std::wstring(name).c_str());
}

LSTATUS RegistryKey::DeleteSubKeyTree(std::wstring_view subKey) {
    return RegDeleteTree(m_key, std::wstring(subKey).c_str());
}
