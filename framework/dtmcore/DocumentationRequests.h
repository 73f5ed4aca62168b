#pragma once
// CDocumentationRequests: the FDT documentation of a function, built by the
// device model's documentation service on the worker (the online document
// may hold values read from the device) while the frame's call waits with a
// message pump; and the prints that a user interface asks for.
// Each call keeps its own request, result and completion: a second call
// arriving through the pump while the first waits neither overwrites nor
// steals the first's. A call whose request the queue refuses, or that comes
// while a device method waits for the user (whom the pump no longer lets
// answer), answers an empty documentation at once; for the method the frame
// hears why. So does a print a user interface asked for that never ran.
// The frame's abort or the release of the communication ends every wait of
// a call: a release cuts the device work in hand short and the work taken
// after it starts none, so that the document marks the device's values as
// missing and the frame hears why.
// Thread: GetDocumentation on the frame's thread; Handle on the worker;
// CutShort on the release thread; EndPrintNotStarted on whichever thread
// takes the print off the queue. A job's texts are ordered by its
// completion event; m_lock guards whether device work runs and is taken
// before the provider's lock. Owner: the DTM core, by value.
#include "framework/foundation/FailureCause.h"
#include "platform/com/Bstr.h"

#include <cstdint>
#include <mutex>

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
    // A print asked for that never ran: the frame hears why.
    void EndPrintNotStarted(FailureCause why);
    // The release of the communication begins: the device work of a
    // documentation being built ends at once (its waits too); the work
    // taken after the release began starts none.
    void CutShort();

private:
    struct Job;
    struct Request;
    class DeviceWork;

    // The checked function id of the call; raises for a refused call.
    std::int32_t CheckedFunctionId(const std::wstring& functionCall);
    bool IsMethodWaiting();
    // Whether the document holds the device's values; `deviceWork` false
    // when the release of the communication began before the work.
    bool IncludeOnlineValues(std::int32_t functionId, bool deviceWork);

    CDTMCoreImpl& m_core;
    std::mutex m_lock;
    bool m_working = false; // guarded by m_lock: a documentation's device work runs
};
