#pragma once
// CDocumentationRequests: the FDT documentation of a function, built by the
// device model's documentation service on the worker (the online document
// may hold values read from the device) while the frame's call waits with a
// message pump; and the prints that a user interface asks for.
// Each call keeps its own request, result and completion: a second call
// arriving through the pump while the first waits neither overwrites nor
// steals the first's. A call whose request the queue refuses, or that comes
// while a device method waits for the user (whom the pump no longer lets
// answer), answers an empty documentation at once.
// Thread: GetDocumentation on the frame's thread; Handle on the worker;
// EndFlushed wherever queued requests are removed. A job's texts are
// ordered by its completion event. Owner: the DTM core, by value.
#include "platform/com/Bstr.h"

#include <cstdint>

class CDTMCoreImpl;
struct CommandRequest;

class CDocumentationRequests {
public:
    explicit CDocumentationRequests(CDTMCoreImpl& core) : m_core(core) {}

    // S_OK in every case; failures are logged and answered with an empty text.
    HRESULT GetDocumentation(BSTR functionCall, BSTR* documentation);
    // The worker's handler of a documentation request; its waiter goes on in every case.
    void Handle(CommandRequest& request);
    // Hands the print of the function to the device model.
    void RequestPrint(std::int32_t functionId);

private:
    struct Job;
    struct Request;

    // The checked function id of the call; raises for a refused call.
    std::int32_t CheckedFunctionId(const std::wstring& functionCall);
    bool IsMethodWaiting();
    bool IncludeOnlineValues(std::int32_t functionId);

    CDTMCoreImpl& m_core;
};
