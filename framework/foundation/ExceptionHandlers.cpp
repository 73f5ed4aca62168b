/*
 * Turns the exception being handled into either a CBaseException that carries the caller's
 * location or a log record. Both go through one dispatcher, which raises the exception again,
 * catches it by type and passes it to a function object with an overload for each kind, so the
 * order of the kinds is kept in a single place. The converting object returns a value that the
 * caller can store or throw, the logging one only writes to the logger.
 */
#include "framework/foundation/ExceptionHandlers.h"

#include "framework/foundation/ComErrorReport.h"
#include "framework/foundation/IBaseExceptionAdapter.h"
#include "framework/foundation/Logger.h"
#include "platform/com/Bstr.h"
#include "platform/system/TextConversion.h"

#include <exception>

namespace {

// Calls handle with the exception being handled, told apart into the six
// kinds (a thrown text as std::wstring, anything else without argument).
template <class Handle> auto DispatchCurrentException(Handle&& handle) {
    // Handlers are tried from the top, so an object that matches two of them goes to the earlier
    // one: a class derived from both std::exception and IBaseExceptionAdapter is handled as a
    // std::exception.
    try {
        // With no exception being handled, a bare throw calls std::terminate, which no catch
        // clause here or in a caller can stop.
        throw;
    } catch (const CBaseException& error) {
        return handle(error);
    } catch (const ComError& error) {
        return handle(error);
    } catch (const Bstr& text) {
        return handle(text.Str());
    } catch (const std::wstring& text) {
        return handle(text);
    } catch (const wchar_t* text) {
        // A thrown null pointer becomes an empty text, because building a std::wstring from null
        // is undefined.
        return handle(std::wstring(text ? text : L""));
    } catch (const std::exception& error) {
        return handle(error);
    } catch (const IBaseExceptionAdapter& adapter) {
        return handle(adapter);
    } catch (...) {
        return handle();
    }
}

// Each overload returns CBaseException, since the deduced return type of DispatchCurrentException
// needs the same type from every branch. The location is held by reference, so the object must not
// outlive the call that received it.
struct Converter {
    const std::wstring& ownLocation;

    CBaseException operator()(const CBaseException& error) const {
        return CBaseException(ownLocation, error);
    }
    CBaseException operator()(const ComError& error) const { return CBaseException(ownLocation, error); }
    CBaseException operator()(const std::wstring& text) const {
        return CBaseException(ownLocation, text, std::wstring());
    }
    CBaseException operator()(const std::exception& error) const {
        return CBaseException(ownLocation, error);
    }
    CBaseException operator()(const IBaseExceptionAdapter& adapter) const {
        return CBaseException(ownLocation, adapter);
    }
    CBaseException operator()() const {
        return CBaseException(ownLocation, ErrorCode::kUnknownError, std::wstring());
    }
};

// A CBaseException and an adapter are logged with the location they bring along; the other kinds
// know none, so they get ownLocation.
struct Logging {
    const std::wstring& ownLocation;
    const std::wstring& context;

    void Write(const std::wstring& location, const std::wstring& message, const std::wstring& extra) const {
        GetLogger().Log(LogLevel::Error, context, location, message, extra);
    }
    void operator()(const CBaseException& error) const {
        Write(error.GetLocation(), error.GetText(), error.GetDetails());
    }
    void operator()(const ComError& error) const {
        Write(ownLocation, L"COM exception", FormatComErrorReport(error));
    }
    void operator()(const std::wstring& text) const { Write(ownLocation, text, std::wstring()); }
    void operator()(const std::exception& error) const {
        Write(ownLocation, L"C++ Exception", Utf8ToWide(error.what()));
    }
    void operator()(const IBaseExceptionAdapter& adapter) const {
        Write(adapter.GetLocation(),
              L"IBaseExceptionAdapter Exception, ErrorCode=" + std::to_wstring(adapter.GetErrorCode()),
              adapter.GetDetails());
    }
    void operator()() const { Write(ownLocation, L"Unhandled Exception", std::wstring()); }
};
} // namespace

CBaseException ConvertCurrentException(const std::wstring& ownLocation) {
    return DispatchCurrentException(Converter{ownLocation});
}

void RethrowCurrentException(const std::wstring& ownLocation) {
    throw ConvertCurrentException(ownLocation);
}

void LogCurrentException(const std::wstring& ownLocation, const std::wstring& context) {
    try {
        DispatchCurrentException(Logging{ownLocation, context});
    } catch (...) {
        // The logging form must not let anything through, not even a failure
        // to build the record.
    }
}
