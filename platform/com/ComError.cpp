/*
 * Builds the narrow what() text once, in the constructor, so that what() can hand out a pointer
 * without allocating.
 */
#include "platform/com/ComError.h"

#include "platform/system/TextConversion.h"

#include <cstdio>

ComError::ComError(HRESULT hr, std::wstring description, std::wstring source)
    : m_hr(hr), m_description(std::move(description)), m_source(std::move(source)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    m_what = std::string("COM error ") + code;
    if (!m_description.empty())
        m_what += ": " + WideToUtf8(m_description);
}

// Success codes other than S_OK, such as S_FALSE, also come back to the caller.
HRESULT ThrowIfFailed(HRESULT hr, const std::wstring& description) {
    if (FAILED(hr))
        throw ComError(hr, description);
    return hr;
}
