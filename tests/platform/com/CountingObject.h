#pragma once
// A test object that counts its references and never deletes itself, so that
// tests can check every AddRef has its Release. Lives on the test's stack.
#include "platform/com/Unknown.h"

#include <atomic>

class CountingObject : public IDispatch {
public:
    explicit CountingObject(bool answersDispatch = true) : m_answersDispatch(answersDispatch) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || (m_answersDispatch && iid == IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override { return --m_references; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    ULONG References() const { return m_references; }

private:
    bool m_answersDispatch;
    std::atomic<ULONG> m_references{0};
};
