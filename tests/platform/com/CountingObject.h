#pragma once
// A test object that counts its references and never deletes itself, so that
// tests can check every AddRef has its Release. Lives on the test's stack, in
// the apartment of the thread that made it: it also counts the calls that
// reach it on any other thread.
#include "platform/com/Unknown.h"
#include "platform/threading/Thread.h"

#include <atomic>

class CountingObject : public IDispatch {
public:
    explicit CountingObject(bool answersDispatch = true) : m_answersDispatch(answersDispatch) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        Note();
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
    ULONG AddRef() override {
        Note();
        return ++m_references;
    }
    ULONG Release() override {
        Note();
        return --m_references;
    }
    HRESULT GetTypeInfoCount(UINT*) override {
        Note();
        return E_NOTIMPL;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override {
        Note();
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        Note();
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        Note();
        return E_NOTIMPL;
    }

    ULONG References() const { return m_references; }
    ULONG CallsElsewhere() const { return m_callsElsewhere; }

private:
    void Note() {
        if (GetCurrentThreadId() != m_home)
            ++m_callsElsewhere;
    }

    bool m_answersDispatch;
    const DWORD m_home = GetCurrentThreadId();
    std::atomic<ULONG> m_references{0};
    std::atomic<ULONG> m_callsElsewhere{0};
};
