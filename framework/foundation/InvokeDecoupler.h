#pragma once
#include "framework/foundation/IDecoupledFunctionObject.h"
#include "platform/threading/Synchronization.h"

#include <memory>

// CInvokeDecoupler: runs one function object on a new thread of its own, a
// single-threaded apartment: forgotten about (Invoke), or joined by whoever
// keeps its handle (Start). The thread deletes the object after Execute; a
// failure that escapes Execute is logged there.
// Thread: any caller. Owner: none, static operations only.
class CInvokeDecoupler {
public:
    virtual ~CInvokeDecoupler() = default;

    // True when the thread was started; the object may not have run yet.
    // False for an empty object, or when no thread could be started (the
    // object is then deleted here).
    static bool Invoke(std::unique_ptr<IDecoupledFunctionObject> functionObject);
    // As Invoke, but returns the thread's handle (the caller joins and closes
    // it); null where Invoke answers false.
    static HANDLE Start(std::unique_ptr<IDecoupledFunctionObject> functionObject);
};
