/*
 * Builds the component's exception value, turns its code into text and hands it to COM callers as
 * error information. A constructor fixes the code, the details and the first location; handlers
 * further out prepend theirs through AddLocation, Rethrow or the copying constructor. The text is
 * looked up when asked for, not when thrown, so it follows the language current at that moment.
 * Format and SetComErrorInfo both take their wording from GetText, which is virtual, so an
 * override changes both.
 */
#include "framework/foundation/BaseException.h"

#include "framework/foundation/ComErrorReport.h"
#include "framework/foundation/DefaultErrorTexts.h"
#include "framework/foundation/IBaseExceptionAdapter.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/TaskMemory.h"
#include "platform/system/TextConversion.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {
bool IsAscii(std::string_view text) {
    // Where char is signed, a byte from 0x80 up is negative and would pass the comparison without
    // the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
} // namespace

// Made for every guarded step whether it fails or not: one allocation, no
// formatted output.
std::wstring FormatLocation(std::wstring_view function, std::string_view file, int line) {
    wchar_t digits[16];
    wchar_t* const end = digits + std::size(digits);
    wchar_t* first = end;
    // Counted in negative numbers, which hold every int.
    for (int rest = line < 0 ? line : -line; first == end || rest != 0; rest /= 10)
        *--first = static_cast<wchar_t>(L'0' - rest % 10);
    if (line < 0)
        *--first = L'-';
    const bool ascii = IsAscii(file);
    std::wstring location;
    // The 4 stands for the space, the two brackets and the colon, so an ASCII path fills the
    // string without regrowth.
    location.reserve(function.size() + file.size() + static_cast<std::size_t>(end - first) + 4);
    location.append(function).append(L" (");
    if (ascii)
        location.append(file.begin(), file.end());
    else
        location += Utf8ToWide(file);
    location.append(L":").append(first, end).append(L")");
    return location;
}

// The code stays 512 and the description empty, so GetText gives an empty text; only HasError
// tells this state from a real 512.
CBaseException::CBaseException() : m_hasError(false) {}

CBaseException::CBaseException(std::wstring location, WORD code, std::wstring details)
    : m_location(std::move(location)), m_details(std::move(details)), m_code(code) {}

CBaseException::CBaseException(std::wstring location, std::wstring description, std::wstring details)
    : m_location(std::move(location)), m_details(std::move(details)), m_description(std::move(description)) {}

CBaseException::CBaseException(std::wstring location, const ComError& error)
    : m_location(std::move(location)), m_details(FormatComErrorReport(error)),
      m_code(ErrorCode::kComException) {}

CBaseException::CBaseException(std::wstring location, const std::exception& error)
    : m_location(std::move(location)), m_details(Utf8ToWide(error.what())),
      m_code(ErrorCode::kStandardException) {}

CBaseException::CBaseException(std::wstring location, const IBaseExceptionAdapter& adapter)
    : m_location(std::move(location) + L"\n"), m_details(adapter.GetDetails()),
      m_code(adapter.GetErrorCode()) {}

// The copy keeps code, details, description and cause; other itself is left as it was.
CBaseException::CBaseException(const std::wstring& location, const CBaseException& other)
    : CBaseException(other) {
    AddLocation(location);
}

std::wstring CBaseException::GetText() const {
    // Code 512 has no fixed wording, so neither text table is asked.
    if (m_code == ErrorCode::kNotSpecified)
        return m_description;
    if (auto text = GetLanguageSupport().FindText(GetErrorTextKey()))
        return std::move(*text);
    return GetErrorTexts().GetText(m_code);
}

void CBaseException::Rethrow(const std::wstring& location) {
    AddLocation(location);
    // Throws the static type: an object of a derived class travels on as a plain CBaseException
    // unless the class overrides Rethrow. This object keeps the added location too.
    throw CBaseException(*this);
}

void CBaseException::AddLocation(const std::wstring& location) {
    // Thrown in A and passed through B, the chain reads B, line break, A.
    m_location = location + L"\n" + m_location;
}

namespace {
// A pattern without the placeholder stays unchanged, and a second occurrence is left standing.
void ReplaceFirst(std::wstring& text, std::wstring_view placeholder, const std::wstring& replacement) {
    const auto position = text.find(placeholder);
    if (position != std::wstring::npos)
        text.replace(position, placeholder.size(), replacement);
}
} // namespace

std::wstring CBaseException::Format(const std::wstring& pattern) const {
    std::wstring text = pattern;
    ReplaceFirst(text, L"%m", GetText());
    ReplaceFirst(text, L"%d", m_details);
    ReplaceFirst(text, L"%s", m_location);
    return text;
}

std::wstring CBaseException::GetErrorTextKey() const {
    return GetLanguageSupport().GetErrorTextKey(m_code);
}

namespace {
// ProgIDFromCLSID returns its string in COM task memory, which the caller must release with
// CoTaskMemFree.
struct TaskMemoryFree {
    void operator()(OLECHAR* text) const { CoTaskMemFree(text); }
};
} // namespace

HRESULT CBaseException::SetComErrorInfo(REFCLSID classId, REFIID interfaceId) const {
    // Computed first because it is returned whatever becomes of the error object: code 549 (0x225)
    // gives 0x80040225 even when CreateErrorInfo fails.
    const HRESULT result = MakeItfError(m_code);
    ComPtr<ICreateErrorInfo> creator;
    if (FAILED(CreateErrorInfo(creator.Put())) || !creator)
        return result;
    creator->SetGUID(interfaceId);
    LPOLESTR progIdText = nullptr;
    // The source is optional: a class without a ProgID still gets its description reported.
    if (SUCCEEDED(ProgIDFromCLSID(classId, &progIdText)) && progIdText) {
        const std::unique_ptr<OLECHAR, TaskMemoryFree> progId(progIdText);
        creator->SetSource(progId.get());
    }
    Bstr description(GetText());
    creator->SetDescription(description.Get());
    if (const auto info = creator.As<IErrorInfo>())
        SetErrorInfo(0, info.Get());
    return result;
}
