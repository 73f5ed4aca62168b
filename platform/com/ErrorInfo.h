#pragma once
// Error information: the text, source and help reference that go with a failed
// HRESULT. Each thread holds at most one error-information object; a method
// that fails sets it, its caller takes it (taking clears it).
#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/com/Unknown.h"

struct IErrorInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("1CF2B120-547D-101B-8E65-08002B2BA70B");
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("22F03340-547D-101B-8E65-08002B2BA70B");
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

// Answered by objects whose methods set error information when they fail.
struct ISupportErrorInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BA70B");
    // S_OK when the methods of that interface set error information, else S_FALSE.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

inline constexpr const IID& IID_IErrorInfo = IErrorInfo::kIid;
inline constexpr const IID& IID_ICreateErrorInfo = ICreateErrorInfo::kIid;
inline constexpr const IID& IID_ISupportErrorInfo = ISupportErrorInfo::kIid;

// A new, empty error-information object; it also answers IErrorInfo. Texts
// that were never set read back as null.
HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Replaces the calling thread's error information; null clears it. `reserved`
// must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands over the calling thread's error information and clears it: S_OK with
// the object, or S_FALSE with null when there is none. `reserved` must be 0.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

// The failure `hr` with the description and source of the calling thread's
// error information, which is taken (and so cleared); without one, the
// exception carries only the HRESULT.
ComError ComErrorFromErrorInfo(HRESULT hr);
