/*
 * Formats a COM error as a labelled text block. Its message is the system's own text if there is
 * one, else an IDispatch number, else the HRESULT in hexadecimal.
 */
#include "framework/foundation/ComErrorReport.h"

#include "platform/com/ErrorMessages.h"

#include <cstdio>

namespace {
// The system's message for an HRESULT; empty when it has none.
std::wstring SystemMessage(HRESULT hr) {
    std::wstring message = HResultMessage(hr);
    // Drops the generic wording so that ErrorMessage can supply its own fallback.
    return message.starts_with(L"Unknown error") ? std::wstring() : message;
}

std::wstring ErrorMessage(HRESULT hr) {
    std::wstring message = SystemMessage(hr);
    // A closing CR LF is taken off back to front, so LF goes first.
    if (!message.empty() && message.back() == L'\n')
        message.pop_back();
    if (!message.empty() && message.back() == L'\r')
        message.pop_back();
    if (!message.empty())
        return message;
    const unsigned codeWord = HRESULT_CODE(hr);
    // For example 0x80040225 has code word 0x225, giving "IDispatch error #37".
    if (FAILED(hr) && HRESULT_FACILITY(hr) == FACILITY_ITF && codeWord >= 0x200)
        return L"IDispatch error #" + std::to_wstring(codeWord - 0x200);
    wchar_t hex[16];
    std::swprintf(hex, std::size(hex), L"%X", static_cast<unsigned>(hr));
    return std::wstring(L"Unknown error 0x") + hex;
}
} // namespace

std::wstring FormatComErrorReport(const ComError& error) {
    return L"Report:\nDescription: " + error.Description() + L"\nError Message: " +
           ErrorMessage(error.Error()) + L"\nSource: " + error.Source() + L"\n";
}
