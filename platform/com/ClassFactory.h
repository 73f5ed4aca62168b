#pragma once
// The class object of a creatable class T: makes plain (never aggregated)
// instances of T and counts LockServer on the module. Each request gets a
// factory of its own, which keeps the library loaded while it is held.
// Thread: any. Owner: whoever asked DllGetClassObject for it.
#include "platform/com/ComObject.h"

template <class T> class ClassFactory final : public ComObject<ClassFactory<T>, IClassFactory> {
public:
    // The class-table entry of a server: a new factory asked for `iid`.
    static HRESULT GetClassObject(REFIID iid, void** object) {
        return ::CreateInstance<ClassFactory>(iid, object);
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return ::CreateInstance<T>(iid, object);
    }

    HRESULT LockServer(BOOL lock) override {
        if (lock) {
            ThisModule().Lock();
        } else {
            ThisModule().Unlock();
        }
        return S_OK;
    }

private:
    ~ClassFactory() override = default;
};
