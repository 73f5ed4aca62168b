#include "platform/com/Guid.h"

#include <uuid/uuid.h>

#include <cstdio>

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
    // A version-4 GUID from the system's random source: invoke ids of
    // different threads and processes must not collide.
    uuid_t bytes;
    uuid_generate_random(bytes);
    const auto field = [&bytes](int first, int count) {
        std::uint32_t value = 0;
        for (int i = first; i < first + count; ++i)
            value = value << 8 | bytes[i];
        return value;
    };
    GUID g;
    g.Data1 = field(0, 4);
    g.Data2 = static_cast<std::uint16_t>(field(4, 2));
    g.Data3 = static_cast<std::uint16_t>(field(6, 2));
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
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
