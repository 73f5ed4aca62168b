#pragma once
// GUID with its two text forms: the registry form ("{XXXXXXXX-...}", upper
// case) and the form a newly generated GUID is written in (36 characters,
// lower case). Parsing accepts both and ignores case.
#include "platform/com/HResult.h"
#include <array>
#include <optional>
#include <string>
#include <string_view>

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};

namespace guid_detail {
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
template <class Char> constexpr std::optional<GUID> Parse(std::basic_string_view<Char> text) {
    if (text.size() == 38) {
        if (text.front() != Char('{') || text.back() != Char('}'))
            return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != Char('-'))
                return std::nullopt;
            ++i;
            continue;
        }
        const auto hi = text[i], lo = text[i + 1];
        if (hi > 0x7F || lo > 0x7F)
            return std::nullopt;
        const int h = HexValue(static_cast<char>(hi)), l = HexValue(static_cast<char>(lo));
        if (h < 0 || l < 0)
            return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(h * 16 + l);
        i += 2;
    }
    GUID g;
    g.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
              (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}
} // namespace guid_detail

// A GUID literal checked at compile time: MakeGuid("00000000-0000-0000-C000-000000000046").
consteval GUID MakeGuid(const char* text) {
    std::size_t n = 0;
    while (text[n])
        ++n;
    const auto g = guid_detail::Parse(std::string_view(text, n));
    if (!g)
        throw "malformed GUID literal";
    return *g;
}

// Either text form, with or without braces, any case.
std::optional<GUID> ParseGuid(std::wstring_view text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as the registry writes it.
std::wstring StringFromCLSID(REFCLSID clsid);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" as the RPC runtime writes a new GUID.
std::wstring GuidToRpcString(REFGUID guid);
// A random (version 4) GUID.
GUID NewGuid();
