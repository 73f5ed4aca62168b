/*
 * Keeps one error-information object per thread and turns it into an exception on request. A
 * failing method fills an object from CreateErrorInfo through ICreateErrorInfo and passes its
 * IErrorInfo to SetErrorInfo; the caller must take it with GetErrorInfo or ComErrorFromErrorInfo
 * on the same thread, since the slot is thread-local. The slot itself needs no lock, while the
 * object has one because references to it can travel to other threads.
 */
#include "platform/com/ErrorInfo.h"

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <mutex>

namespace {
// The error-information object. Its texts may be read from another thread
// than the one that wrote them, so a mutex guards them. Owned by its
// references. Counts in the runtime's module, not in that of its creator.
class ErrorInfoObject final : public ComObject<ErrorInfoObject, IErrorInfo, ICreateErrorInfo> {
public:
    HRESULT GetGUID(GUID* guid) override {
        if (!guid)
            return E_INVALIDARG;
        const std::lock_guard lock(m_mutex);
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return CopyOut(m_source, source); }
    HRESULT GetDescription(BSTR* description) override { return CopyOut(m_description, description); }
    HRESULT GetHelpFile(BSTR* helpFile) override { return CopyOut(m_helpFile, helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override {
        if (!helpContext)
            return E_INVALIDARG;
        const std::lock_guard lock(m_mutex);
        *helpContext = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override {
        const std::lock_guard lock(m_mutex);
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) override { return Store(m_source, source); }
    HRESULT SetDescription(LPOLESTR description) override { return Store(m_description, description); }
    HRESULT SetHelpFile(LPOLESTR helpFile) override { return Store(m_helpFile, helpFile); }
    HRESULT SetHelpContext(DWORD helpContext) override {
        const std::lock_guard lock(m_mutex);
        m_helpContext = helpContext;
        return S_OK;
    }

private:
    ~ErrorInfoObject() override = default;

    // The getters pass the member by reference only; it is first read here, under the lock.
    HRESULT CopyOut(const Bstr& text, BSTR* out) {
        if (!out)
            return E_INVALIDARG;
        const std::lock_guard lock(m_mutex);
        *out = text.Copy();
        // A text that was never set is a success with a null result; null counts as out of memory
        // only when there was a text to copy.
        return text.IsNull() || *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Store(Bstr& text, LPOLESTR value) {
        // The copy is made before the lock is taken, so a failed allocation leaves the old text in
        // place and the mutex is held only for the move.
        Bstr copy(value);
        if (value && copy.IsNull())
            return E_OUTOFMEMORY;
        const std::lock_guard lock(m_mutex);
        text = std::move(copy);
        return S_OK;
    }

    std::mutex m_mutex;
    GUID m_guid{};           // guarded by m_mutex
    Bstr m_source;           // guarded by m_mutex
    Bstr m_description;      // guarded by m_mutex
    Bstr m_helpFile;         // guarded by m_mutex
    DWORD m_helpContext = 0; // guarded by m_mutex
};

// The calling thread's error information; released when the thread ends.
thread_local ComPtr<IErrorInfo> t_errorInfo;
} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info)
        return E_INVALIDARG;
    return CreateInstance<ErrorInfoObject>(IID_ICreateErrorInfo, reinterpret_cast<void**>(info));
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
    if (reserved != 0)
        return E_INVALIDARG;
    // The assignment adds a reference of the slot's own, so the caller keeps its own, and releases
    // the object held before.
    t_errorInfo = info;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    if (reserved != 0)
        return E_INVALIDARG;
    *info = t_errorInfo.Detach();
    // Detach has emptied the slot without a Release, so the slot's reference now belongs to the
    // caller; a second call in a row gives S_FALSE.
    return *info ? S_OK : S_FALSE;
}

ComError ComErrorFromErrorInfo(HRESULT hr) {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info)
        return ComError(hr);
    // Each Bstr owns the copy that its getter returns, and info drops the last reference taken
    // from the slot once the exception is built.
    Bstr description, source;
    info->GetDescription(description.Put());
    info->GetSource(source.Put());
    return ComError(hr, description.Str(), source.Str());
}
