#include "framework/foundation/InvokeDecoupler.h"

#include "framework/foundation/DtmThreads.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"

namespace {
DWORD RunDecoupled(std::unique_ptr<IDecoupledFunctionObject> functionObject) {
    const CDtmThreads::Member listed;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
        functionObject->Execute();
    }
    ZELMAR_CATCH_AND_LOG(L"", L"")
    functionObject.reset();
    CoUninitialize();
    return 0;
}
} // namespace

bool CInvokeDecoupler::Invoke(std::unique_ptr<IDecoupledFunctionObject> functionObject) {
    const HANDLE thread = Start(std::move(functionObject));
    if (!thread)
        return false;
    CloseHandle(thread);
    return true;
}

HANDLE CInvokeDecoupler::Start(std::unique_ptr<IDecoupledFunctionObject> functionObject) {
    if (!functionObject)
        return nullptr;
    // The thread owns the object from its start; when no thread starts, the
    // lambda and with it the object are destroyed here.
    auto shared = std::make_shared<std::unique_ptr<IDecoupledFunctionObject>>(std::move(functionObject));
    return StartThread([shared] { return RunDecoupled(std::move(*shared)); });
}
