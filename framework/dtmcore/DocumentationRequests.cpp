/*
 * Answers a frame's synchronous call for a function's documentation by handing the work to the
 * worker thread and pumping messages until it is done. GetDocumentation checks the call, wraps it
 * in a Job shared with a queued Request, and waits on the Job's event; Handle, on the worker,
 * builds the text and finishes the Job. DeviceWork and CutShort share m_working under m_lock, so
 * that a release of the communication can interrupt a document being built. The print methods only
 * pass a request on or report why it did not run.
 */
#include "framework/dtmcore/DocumentationRequests.h"

#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/uiservices/IDocumentationService.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/dtmdata/FunctionManager.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/MessageLoop.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/com/BstrText.h"
#include "ui/text/Conversions.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

constexpr const wchar_t* kGetDocumentation = L"CDTMCoreImpl::_GetDocumentation";
constexpr const wchar_t* kHandlePrintRequest = L"CDTMCoreImpl::HandlePrintRequest";
// The one function id whose document may hold device values; IncludeOnlineValues answers false for
// any other id without a message.
constexpr std::int32_t kOnlineFunction = 3;
constexpr std::int32_t kIdentityUnchecked = 0;
constexpr std::int32_t kIdentityConfirmed = 1;

} // namespace

// One call's request text, result and completion.
struct CDocumentationRequests::Job {
    // The event is manual-reset and starts unsignalled, so a Job finished before its caller begins
    // to wait still ends that wait at once.
    Job(std::wstring call, std::int32_t functionId)
        : call(std::move(call)), functionId(functionId), done(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
        // A throw here skips the destructor, so CloseHandle never gets a null handle.
        if (!done)
            throw std::runtime_error("no event for the documentation request");
    }
    ~Job() { CloseHandle(done); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // The first end counts: the handler's, else the request's removal.
    void Finish(std::wstring text) {
        // The exchange lets one caller through. After Handle finishes with a text, the Request's
        // destructor calls Finish with an empty one; that second call returns here and the text
        // stays.
        if (finished.exchange(true))
            return;
        // The result must be stored before the event is set, since the waiting thread reads it
        // without a lock.
        result = std::move(text);
        SetEvent(done);
    }

    const std::wstring call;
    const std::int32_t functionId;
    std::wstring result; // written by the worker before `done`
    HANDLE done;
    std::atomic<bool> finished{false};
};

struct CDocumentationRequests::Request final : CommandRequest {
    explicit Request(std::shared_ptr<Job> job)
        : CommandRequest(CommandRequest::kDocumentation, L""), job(std::move(job)) {}
    // However the queue lets go of it (handled, flushed, dropped at a
    // stop), the waiting call goes on.
    ~Request() override { job->Finish(L""); }
    // Shared with the waiting call: the queue may destroy the request first, and the event and
    // result must outlive it.
    std::shared_ptr<Job> job;
};

std::int32_t CDocumentationRequests::CheckedFunctionId(const std::wstring& functionCall) {
    m_core.VerifyCondition(EDTMCondition::IDtmDocumentation);
    const XmlDocument call = GetXMLLoader().LoadFromString(functionCall, true, GetFdtNamespaceManager());
    // The id comes from the functionId attribute of the FDTFunctionCall element, and is checked
    // for availability before any work is queued.
    const std::int32_t functionId = CConversions::to_long(
        CXMLUtilities::GetAttributeValue(call.Node(), L"//FDTFunctionCall", L"func:functionId", true)
            .c_str());
    m_core.GetFunctionManager().CheckFunctionAvailable(functionId, true);
    return functionId;
}

bool CDocumentationRequests::IsMethodWaiting() {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IOperations* operations = model ? model->GetOperations() : nullptr;
    return operations && operations->IsMethodRunning();
}

HRESULT CDocumentationRequests::GetDocumentation(BSTR functionCall, BSTR* documentation) {
    if (!documentation)
        return E_POINTER;
    *documentation = nullptr;
    // Stays empty unless the worker's result is read, so refused, failed and waiting-method calls
    // all hand back an empty text.
    std::wstring result;
    CBaseException failure;
    try {
        const std::wstring call = BstrText(functionCall);
        const std::int32_t functionId = CheckedFunctionId(call);
        if (IsMethodWaiting()) {
            GetLogger().Log(LogLevel::Warning, m_core.Callback_GetLogContext(),
                            ZELMAR_LOCATION(kGetDocumentation),
                            L"A device method waits for the user; no documentation now", L"");
            m_core.SignalError(FormatLanguageText(L"DOCUMENTATION_NOT_MADE_BECAUSE",
                                                  GetLanguageText(L"DOCUMENTATION_METHOD_WAITS")));
        } else {
            auto job = std::make_shared<Job>(call, functionId);
            // Comes before the push because the wait below has no timeout: something must take the
            // request and finish its Job.
            m_core.StartWorkerUnlessRunning();
            auto request = std::make_unique<Request>(job);
            if (m_core.Push(std::move(request))) {
                // The frame may release the communication from inside: the worker's work then ends.
                const CDTMBase::ReleasableWait releasable(m_core);
                WaitWithMessagePump(1, &job->done, false, INFINITE);
                result = job->result;
            } else {
                GetLogger().Log(LogLevel::Warning, m_core.Callback_GetLogContext(),
                                ZELMAR_LOCATION(kGetDocumentation), L"The worker takes no request", L"");
            }
        }
    }
    ZELMAR_CATCH_AND_STORE(kGetDocumentation, failure)
    if (failure.HasError())
        GetLogger().Log(LogLevel::Error, m_core.Callback_GetLogContext(), failure.GetLocation(),
                        failure.GetText(), failure.GetDetails());
    *documentation = Bstr(result).Detach();
    // The caller owns the string detached above, and learns of a failure only through the log or a
    // signalled error, not through the return code.
    return S_OK;
}

bool CDocumentationRequests::IncludeOnlineValues(std::int32_t functionId, bool deviceWork) {
    if (functionId != kOnlineFunction)
        return false;
    // Answering false drops only the device's values; Handle still asks the service for the
    // document.
    if (!deviceWork) {
        m_core.SignalError(IDocumentationService::MissingOnlineValuesText(TextOf(FailureCause::Released)));
        return false;
    }
    // State 1 allows the values at once, state 0 leads to the direct check at the end, and any
    // other state, such as 2, refuses them with a message.
    const std::int32_t state = m_core.GetIdentityCheckState();
    if (state == kIdentityConfirmed)
        return true;
    if (state != kIdentityUnchecked) {
        // Another device answered on this connection: nothing is asked of it, and the frame hears why.
        m_core.SignalError(IDocumentationService::MissingOnlineValuesText(
            ReasonOf(IIdentificationService::FailureOf(IdentityFinding::AnotherDevice))));
        return false;
    }
    // A direct look at the device: no notifications, the state stays; a failure is told to the frame.
    return m_core.CheckDeviceForPrint();
}

// The worker's documentation for the length of the scope, which a release cuts short.
class CDocumentationRequests::DeviceWork {
public:
    explicit DeviceWork(CDocumentationRequests& owner) : m_owner(owner) {
        const std::lock_guard guard(m_owner.m_lock);
        // The release marks the DTM busy before it cuts short: either it
        // finds this work running, or this work finds the release begun.
        m_allowed = !m_owner.m_core.IsStoppingDeviceWork();
        // Set only when work is allowed, so CutShort leaves the provider alone for a document that
        // asks nothing of the device.
        m_owner.m_working = m_allowed;
    }
    ~DeviceWork() {
        const std::lock_guard guard(m_owner.m_lock);
        m_owner.m_working = false;
    }
    DeviceWork(const DeviceWork&) = delete;
    DeviceWork& operator=(const DeviceWork&) = delete;
    bool Allowed() const { return m_allowed; }

private:
    CDocumentationRequests& m_owner;
    bool m_allowed = false;
};

void CDocumentationRequests::Handle(CommandRequest& request) {
    auto* own = dynamic_cast<Request*>(&request);
    if (!own)
        return;
    std::wstring result;
    try {
        // Lives to the end of the try block, also when an exception leaves it, so m_working is
        // cleared before the waiting call is let go. The lock is not held in between, which lets
        // CutShort get in while the document is built.
        const DeviceWork work(*this);
        IDTMDeviceModel* model = m_core.GetDeviceModel();
        if (IDocumentationService* service = model ? model->GetDocumentationService() : nullptr)
            result = service->GetDocumentation(own->job->call,
                                               IncludeOnlineValues(own->job->functionId, work.Allowed()));
    }
    ZELMAR_CATCH_AND_LOG(kHandlePrintRequest, m_core.Callback_GetLogContext())
    own->job->Finish(std::move(result));
}

void CDocumentationRequests::CutShort() {
    // Held across the provider call: the DeviceWork destructor needs the same lock, so the work
    // cannot be marked as ended between the test and the cut.
    const std::lock_guard guard(m_lock);
    if (m_working)
        m_core.GetCommunicationProvider().CutShort();
}

void CDocumentationRequests::EndPrintNotStarted(FailureCause why) {
    m_core.SignalError(FormatLanguageText(L"PRINT_NOT_STARTED_BECAUSE", WordsOf(Failure{why, {}})));
}

void CDocumentationRequests::RequestPrint(std::int32_t functionId) {
    if (IDTMDeviceModel* model = m_core.GetDeviceModel())
        model->RequestPrint(functionId);
}
