#include "platform/com/Guid.h"

#include <cstdio>
#include <random>

namespace {
std::wstring Format(REFGUID g, bool braces, bool upper) {
    const char* fmt = upper ? "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                            : "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, fmt, unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3),
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    std::wstring text(buffer, buffer + 36);
    return braces ? L"{" + text + L"}" : text;
}
} // namespace

std::optional<GUID> ParseGuid(std::wstring_view text) {
    return guid_detail::Parse(text);
}

std::wstring StringFromCLSID(REFCLSID clsid) {
    return Format(clsid, true, true);
}

std::wstring GuidToRpcString(REFGUID guid) {
    return Format(guid, false, false);
}

GUID NewGuid() {
    // 256 bits of seed: one 32-bit seed per thread would let invoke ids of
    // different threads collide.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    const std::uint64_t a = engine(), b = engine();
    GUID g;
    g.Data1 = static_cast<std::uint32_t>(a >> 32);
    g.Data2 = static_cast<std::uint16_t>(a >> 16);
    g.Data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
    g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = GUID_NULL;
    if (!text)
        return CO_E_CLASSSTRING;
    const auto g = ParseGuid(text);
    if (!g)
        return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
}
