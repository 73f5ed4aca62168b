#pragma once
// The exception that a failing runtime or DOM call raises.
#include "platform/com/HResult.h"

#include <exception>
#include <string>

class ComError : public std::exception {
public:
    explicit ComError(HRESULT hr, std::wstring description = {}, std::wstring source = {});

    HRESULT Error() const noexcept { return m_hr; }
    const std::wstring& Description() const noexcept { return m_description; }
    const std::wstring& Source() const noexcept { return m_source; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    HRESULT m_hr;
    std::wstring m_description;
    std::wstring m_source;
    std::string m_what;
};

// Raises ComError for a failed HRESULT; returns it otherwise.
HRESULT ThrowIfFailed(HRESULT hr, const std::wstring& description = {});
