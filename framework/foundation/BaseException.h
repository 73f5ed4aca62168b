#pragma once
// CBaseException: the one exception type that travels inside the component.
// It carries an error code (ErrorCodes.h), the chain of source locations it
// passed through (most recent first, throw site last), a details text and,
// for code 512 only, a free description. Thrown by value, caught by reference.
// Thread: a value owned by the thread that throws and catches it.
#include "framework/foundation/ErrorCodes.h"
#include "framework/foundation/FailureCause.h"
#include "platform/com/Guid.h"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

class ComError;
class IBaseExceptionAdapter;

// "<function> (<file>:<line>)": the location of every exception and log record.
std::wstring FormatLocation(std::wstring_view function, std::string_view file, int line);

// The location of the current line inside the named method.
#define ZELMAR_LOCATION(function) FormatLocation(function, __FILE__, __LINE__)

class CBaseException {
public:
    // No error: HasError() is false.
    CBaseException();
    CBaseException(std::wstring location, WORD code, std::wstring details);
    // Code 512: the text of the exception is the description.
    CBaseException(std::wstring location, std::wstring description, std::wstring details);
    // Code 549 with the COM error report as details.
    CBaseException(std::wstring location, const ComError& error);
    // Code 550 with the standard exception's message as details.
    CBaseException(std::wstring location, const std::exception& error);
    // The adapter's code and details; its own location is not taken.
    CBaseException(std::wstring location, const IBaseExceptionAdapter& adapter);
    // A copy of other with the location prepended.
    CBaseException(const std::wstring& location, const CBaseException& other);

    CBaseException(const CBaseException&) = default;
    CBaseException& operator=(const CBaseException&) = default;
    virtual ~CBaseException() = default;

    // The current language's text of the code, else the English one; the
    // description for code 512.
    virtual std::wstring GetText() const;
    // Prepends the location and throws a copy.
    [[noreturn]] virtual void Rethrow(const std::wstring& location);

    bool HasError() const { return m_hasError; }
    WORD GetCode() const { return m_code; }
    std::wstring GetLocation() const { return m_location; }
    std::wstring GetDetails() const { return m_details; }
    void SetDetails(const std::wstring& details) { m_details = details; }
    // The cause decided where it failed, for a code that stands for several
    // causes; None where the code tells it. Its reason, where the cause's
    // words take one that the details do not give as they stand (the frame's
    // error name in the answer it sent); empty otherwise.
    FailureCause GetCause() const { return m_cause; }
    const std::wstring& GetCauseReason() const { return m_causeReason; }
    void SetCause(FailureCause cause, std::wstring reason = {}) {
        m_cause = cause;
        m_causeReason = std::move(reason);
    }
    void AddLocation(const std::wstring& location);

    // Replaces the first "%m" by the text, then the first "%d" by the
    // details, then the first "%s" by the location.
    std::wstring Format(const std::wstring& pattern) const;
    std::wstring GetErrorTextKey() const;

    // Hands error information to the calling thread and returns
    // 0x80040000 | code for a COM caller.
    HRESULT SetComErrorInfo(REFCLSID classId, REFIID interfaceId) const;

private:
    std::wstring m_location;
    std::wstring m_details;
    std::wstring m_description;
    WORD m_code = ErrorCode::kNotSpecified;
    FailureCause m_cause = FailureCause::None;
    std::wstring m_causeReason;
    bool m_hasError = true;
};
