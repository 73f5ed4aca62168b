#include "framework/core/UIManager.h"

#include "framework/dtmdata/IFunction.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/GIT.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/IDecoupledFunctionObject.h"
#include "framework/foundation/InvokeDecoupler.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/MessageLoop.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/satellite/IUpdateUI.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/threading/Apartment.h"
#include "ui/text/StringUtilities.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {
// The namespace of the prefix ops is written without hyphen; the frame gets the document as it is.
constexpr const wchar_t* kFunctionCall =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
    L"xmlns:func='x-schema:DTMFunctionsSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
    L"xmlns:ops='xschema:FDTOperationPhaseSchema.xml' ><FDTFunctionCall func:functionId='0' /></FDT>";

// For the notification thread to pause or the controls to close. The pause
// takes microseconds and every release waits for it: a long poll step would
// be most of the release.
constexpr std::chrono::milliseconds kWaitLimit{100};
// Until the notification thread pauses it may hold a control's interfaces;
// their release, if it came after the control's, would free the control
// after the frame let go of it. Only a thread that never pauses reaches this
// limit, a busy machine does not.
constexpr std::chrono::milliseconds kPauseLimit{5000};
constexpr std::chrono::milliseconds kPollInterval{1};

// Pumps this thread's messages until `done` or until more than the limit passed.
// A hand-over between threads is timed by the real clock: a replaced clock that
// stands still must not hold the release forever.
template <class Done> void PumpUntil(Done done, std::chrono::milliseconds limit = kWaitLimit) {
    const auto start = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() - start <= limit) {
        PumpMessages();
        std::this_thread::sleep_for(kPollInterval);
    }
}
} // namespace

// One registration of a user interface; it reaches the control only through
// the global interface table.
class _RegisteredUserControl {
public:
    virtual ~_RegisteredUserControl() = default;

    void Initialize(const std::wstring& controlName, const std::wstring& invokeId,
                    IDtmActiveXControl* control) {
        try {
            m_controlName = controlName;
            m_invokeId = invokeId;
            if (control)
                m_cookie = GetGIT().RegisterInterface(control, IidOf<IDtmActiveXControl>());
        }
        ZELMAR_CATCH_AND_RETHROW(L"_RegisteredUserControl::Initialize")
    }

    void RevokeInterface() {
        if (m_cookie != 0) {
            GetGIT().RevokeInterface(m_cookie);
            m_cookie = 0;
        }
    }

    DWORD m_cookie = 0;
    std::wstring m_invokeId;
    std::wstring m_controlName;
    CUIManager::Hold m_hold = 0;
};

// One queued delivery; runs on the notification thread.
class _Notification : public IDecoupledFunctionObject {
public:
    _Notification(DWORD cookie, std::int32_t kind, std::wstring text)
        : m_cookie(cookie), m_kind(kind), m_text(std::move(text)) {}

    void Execute() override {
        // Null once the control unregistered: the notification is dropped.
        const ComPtr<IDtmActiveXControl> control = GetGIT().GetInterface<IDtmActiveXControl>(m_cookie);
        if (!control)
            return;
        ComPtr<IUpdateUI> update;
        if (FAILED(control.As(update)) || !update)
            return;
        Variant payload(m_text);
        update->UpdateUI(m_kind, payload);
    }

    DWORD Cookie() const { return m_cookie; }
    std::int32_t Kind() const { return m_kind; }

private:
    const DWORD m_cookie;
    const std::int32_t m_kind;
    const std::wstring m_text;
};

namespace {
// Runs a control's close request on a thread of its own.
class _CloseActiveXRequestFunctionObject : public IDecoupledFunctionObject {
public:
    _CloseActiveXRequestFunctionObject(std::wstring invokeId, IContainerServices* containerServices)
        : m_invokeId(std::move(invokeId)), m_containerServices(containerServices) {}
    void Execute() override { m_containerServices->CloseActiveXRequest(m_invokeId, false); }

private:
    const std::wstring m_invokeId;
    IContainerServices* const m_containerServices; // not owned
};

// Matches the notifications of one control, or all for cookie 0.
class PredicateRemoveNotification : public Threading::CPredicateBase<_Notification> {
public:
    explicit PredicateRemoveNotification(DWORD cookie) : m_cookie(cookie) {}
    bool operator()(_Notification* notification) override {
        return m_cookie == 0 || (notification && notification->Cookie() == m_cookie);
    }

private:
    const DWORD m_cookie;
};

// Matches every notification but the ends of work a control asked for.
class PredicateAllButEnds : public Threading::CPredicateBase<_Notification> {
public:
    bool operator()(_Notification* notification) override {
        return !notification || !EndsAskedWork(notification->Kind());
    }
};
} // namespace

CUIManager::CUIManager() : m_queue(1) {}

CUIManager::~CUIManager() {
    {
        MutexLock guard(m_lock);
        m_closing = true;
    }
    if (m_queue.IsRunning()) {
        TellEndsDropTheRest();
        m_queue.Stop(CurrentApartment() != nullptr);
    }
    std::vector<std::unique_ptr<_RegisteredUserControl>> controls;
    {
        MutexLock guard(m_lock);
        controls.swap(m_controls);
    }
    // Outside the lock: a control's last release may call back into the manager.
    for (const auto& control : controls)
        control->RevokeInterface();
    EndCloseRequests();
}

void CUIManager::Initialize(IContainerServices* containerServices, IDTMNotification* notification) {
    m_containerServices = containerServices;
    m_notification = notification;
    m_queue.Start(this, &CUIManager::ExecuteNotification);
}

void CUIManager::RegisterControl(const std::wstring& controlName, const std::wstring& invokeId,
                                 IDtmActiveXControl* control) {
    auto record = std::make_unique<_RegisteredUserControl>();
    record->Initialize(controlName, invokeId, control);
    bool held = false;
    {
        MutexLock guard(m_lock);
        held = !invokeId.empty() && FindInvokeId(invokeId);
        if (!held) {
            record->m_hold = ++m_lastHold;
            m_controls.push_back(std::move(record));
            ++m_openControls;
        }
    }
    if (held) {
        // Outside the lock: the interface's release may call back into the manager.
        record->RevokeInterface();
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidArgument,
                             L"The invoke id " + invokeId + L" is held by another window");
    }
    // The frame re-reads the functions, whose user interfaces depend on what is open.
    if (m_notification)
        m_notification->SignalFunctionChanged();
}

void CUIManager::UnregisterControl(const std::wstring& invokeId) {
    MutexLock guard(m_lock);
    const auto found = std::find_if(m_controls.begin(), m_controls.end(), [&](const auto& control) {
        return CStringUtilities::Compare(control->m_invokeId, invokeId, true);
    });
    if (found == m_controls.end())
        return;
    std::unique_ptr<_RegisteredUserControl> record = std::move(*found);
    m_controls.erase(found);
    const bool closing = m_closing;
    // Not under the lock: the removal serves this thread's incoming calls,
    // whose handlers reach the DTM's data while its worker, holding that
    // data's lock, posts here. Once erased, nothing new is posted to the
    // record. A control without interface has nothing queued; its cookie 0
    // would remove the notifications of every other control.
    guard.Unlock();
    if (record->m_cookie != 0)
        RemoveNotifications(record->m_cookie);
    if (m_notification && !closing)
        m_notification->SignalFunctionChanged();
    DestroyControl(std::move(record));
}

void CUIManager::DestroyControl(std::unique_ptr<_RegisteredUserControl> control) {
    const std::wstring invokeId = control->m_invokeId;
    try {
        control->RevokeInterface();
        control.reset();
        if (m_notification)
            m_notification->SingalApplicationClosed(invokeId);
    }
    ZELMAR_CATCH_AND_LOG(L"", L"") {
        MutexLock guard(m_lock);
        --m_openControls;
    }
    GetLogger().Log(LogLevel::LibraryTrace, invokeId,
                    ZELMAR_LOCATION(LocationText::kCUIManager_DestroyControl), L"ActiveX is released", L"");
}

void CUIManager::RemoveNotifications(DWORD cookie) {
    PredicateRemoveNotification predicate(cookie);
    RemoveNotifications(predicate);
}

void CUIManager::RemoveNotifications(Threading::CPredicateBase<_Notification>& predicate) {
    m_queue.Pause();
    // A pause holds until its resume, so a failure here must not leave the
    // notification thread stopped for good.
    try {
        // The thread may be delivering into this thread's apartment: serve it meanwhile.
        if (CanWaitForNotificationThread())
            PumpUntil([this] { return m_queue.IsPaused(); }, kPauseLimit);
        m_queue.RemoveIf(predicate);
    } catch (...) {
        m_queue.Resume();
        throw;
    }
    m_queue.Resume();
}

bool CUIManager::CanWaitForNotificationThread() {
    // Not for a thread that has ended, nor from inside one of its deliveries,
    // on that thread itself or on one it waits for (its own reference keeps
    // the control alive until that delivery returns).
    const DWORD worker = m_queue.WorkerThreadId();
    return worker != 0 && worker != GetCurrentThreadId() && !IsServingCallFrom(worker);
}

void CUIManager::TellEndsDropTheRest() {
    // A window still open hears the end of the work it asked for (a method
    // stopped by the DTM's end, a flushed write or transfer); what else
    // waits (values, pages of an ended method) is of no use any more.
    PredicateAllButEnds allButEnds;
    RemoveNotifications(allButEnds);
    if (CanWaitForNotificationThread()) {
        // Nothing is posted any more: each delivery that returns leaves one
        // fewer. Only a control that never returns from one reaches the limit.
        for (std::size_t left = m_queue.GetCount(); !m_queue.IsIdle();) {
            PumpUntil([&] { return m_queue.IsIdle() || m_queue.GetCount() < left; }, kPauseLimit);
            if (!m_queue.IsIdle() && m_queue.GetCount() == left)
                break;
            left = m_queue.GetCount();
        }
    }
    // Ends a control kept from their windows past the limit stay queued: the
    // stop, which waits for that control all the same, delivers them.
}

void CUIManager::Notify(const std::wstring& controlName, std::int32_t kind, const std::wstring& text) {
    MutexLock guard(m_lock);
    if (m_closing)
        return;
    if (const _RegisteredUserControl* control = FindAddressee(controlName))
        Post(control->m_cookie, kind, text);
}

void CUIManager::NotifyAll(std::int32_t kind, const std::wstring& text) {
    PostToEach({}, kind, text);
}

void CUIManager::NotifyAllNamed(const std::wstring& controlName, std::int32_t kind,
                                const std::wstring& text) {
    if (!controlName.empty())
        PostToEach(controlName, kind, text);
}

void CUIManager::PostToEach(const std::wstring& controlName, std::int32_t kind, const std::wstring& text) {
    MutexLock guard(m_lock);
    if (m_closing)
        return;
    for (const auto& control : m_controls)
        if (controlName.empty() || control->m_controlName == controlName)
            Post(control->m_cookie, kind, text);
}

void CUIManager::Post(DWORD cookie, std::int32_t kind, const std::wstring& text) {
    if (cookie == 0)
        return; // a control without interface receives nothing
    m_queue.PushBack(std::make_unique<_Notification>(cookie, kind, text));
}

void CUIManager::ExecuteNotification(_Notification* notification) {
    try {
        notification->Execute();
    }
    ZELMAR_CATCH_AND_LOG(L"", L"")
}

_RegisteredUserControl* CUIManager::FindControl(const std::wstring& controlName) {
    for (const auto& control : m_controls) {
        if (control->m_controlName == controlName)
            return control.get();
    }
    return nullptr;
}

_RegisteredUserControl* CUIManager::FindInvokeId(const std::wstring& invokeId) {
    for (const auto& control : m_controls)
        if (CStringUtilities::Compare(control->m_invokeId, invokeId, true))
            return control.get();
    return nullptr;
}

_RegisteredUserControl* CUIManager::FindAddressee(const std::wstring& address) {
    for (const auto& control : m_controls)
        if (control->m_invokeId == address)
            return control.get();
    return FindControl(address);
}

bool CUIManager::IsControlRegistered(const std::wstring& controlName) {
    MutexLock guard(m_lock);
    return FindControl(controlName) != nullptr;
}

std::optional<CUIManager::RegisteredWindow> CUIManager::RegisteredWindowOf(const std::wstring& invokeId) {
    MutexLock guard(m_lock);
    if (const _RegisteredUserControl* control = FindInvokeId(invokeId))
        return RegisteredWindow{control->m_invokeId, control->m_controlName, control->m_hold};
    return std::nullopt;
}

std::optional<CUIManager::RegisteredWindow> CUIManager::FirstWindowNamed(const std::wstring& controlName) {
    MutexLock guard(m_lock);
    if (const _RegisteredUserControl* control = FindControl(controlName))
        return RegisteredWindow{control->m_invokeId, control->m_controlName, control->m_hold};
    return std::nullopt;
}

std::vector<CUIManager::RegisteredWindow> CUIManager::WindowsNamed(const std::wstring& controlName) {
    MutexLock guard(m_lock);
    std::vector<RegisteredWindow> windows;
    for (const auto& control : m_controls)
        if (control->m_controlName == controlName)
            windows.push_back(RegisteredWindow{control->m_invokeId, control->m_controlName, control->m_hold});
    return windows;
}

_RegisteredUserControl* CUIManager::FindHold(Hold hold) {
    for (const auto& control : m_controls)
        if (control->m_hold == hold)
            return control.get();
    return nullptr;
}

bool CUIManager::IsHeld(Hold hold) {
    MutexLock guard(m_lock);
    return FindHold(hold) != nullptr;
}

void CUIManager::NotifyHold(Hold hold, std::int32_t kind, const std::wstring& text) {
    MutexLock guard(m_lock);
    if (m_closing)
        return;
    if (const _RegisteredUserControl* control = FindHold(hold))
        Post(control->m_cookie, kind, text);
}

std::wstring CUIManager::WindowAddressOf(const std::wstring& controlName) {
    MutexLock guard(m_lock);
    const _RegisteredUserControl* control = controlName.empty() ? nullptr : FindControl(controlName);
    // A window without invoke id has no address of its own; an empty one would reach every window.
    return control && !control->m_invokeId.empty() ? control->m_invokeId : controlName;
}

bool CUIManager::HasOpenControls() {
    MutexLock guard(m_lock);
    return m_openControls != 0;
}

std::vector<std::wstring> CUIManager::GetInvokeIds() {
    MutexLock guard(m_lock);
    std::vector<std::wstring> invokeIds;
    for (const auto& control : m_controls)
        invokeIds.push_back(control->m_invokeId);
    return invokeIds;
}

bool CUIManager::OpenActiveXRequest(IFunction& function) {
    try {
        const XmlDocument document =
            GetXMLLoader().LoadFromString(kFunctionCall, false, GetFdtNamespaceManager());
        CXMLUtilities::SetNodeValue(document.Node(), L"//@func:functionId",
                                    std::to_wstring(function.GetId()));
        if (m_containerServices)
            return m_containerServices->OpenActiveXControlRequest(document.Xml());
    }
    ZELMAR_CATCH_AND_LOG(L"", L"")
    return false;
}

bool CUIManager::CloseActiveXRequest(const std::wstring& invokeId) {
    if (!m_containerServices)
        return false;
    MutexLock guard(m_lock);
    if (m_closeRequests == CloseRequests::Refused)
        return false;
    // The requests that have ended are done with: only running ones are kept.
    std::erase_if(m_closeRequestThreads, [](HANDLE ended) {
        if (WaitForSingleObject(ended, 0) != WAIT_OBJECT_0)
            return false;
        CloseHandle(ended);
        return true;
    });
    const HANDLE thread = CInvokeDecoupler::Start(
        std::make_unique<_CloseActiveXRequestFunctionObject>(invokeId, m_containerServices));
    if (!thread)
        return false;
    m_closeRequestThreads.push_back(thread);
    return true;
}

void CUIManager::EndCloseRequests() {
    std::vector<HANDLE> running;
    {
        MutexLock guard(m_lock);
        m_closeRequests = CloseRequests::Refused;
        running = std::exchange(m_closeRequestThreads, {});
    }
    // Outside the lock: a request's call to the frame may bring a control's call here.
    for (const HANDLE thread : running) {
        JoinThread(thread);
        CloseHandle(thread);
    }
}

void CUIManager::CloseAll() {
    if (!HasOpenControls()) {
        GetLogger().Log(LogLevel::LibraryTrace, L"", ZELMAR_LOCATION(LocationText::kCUIManager_CloseAll),
                        L"No ActiveX control is left open!", L"");
        return;
    }
    if (m_containerServices) {
        // The frame answers by releasing the controls, which unregister themselves.
        for (const std::wstring& invokeId : GetInvokeIds())
            m_containerServices->CloseActiveXRequest(invokeId, false);
    }
    PumpUntil([this] { return !HasOpenControls(); });
}

void CUIManager::PrepareToRelease() {
    {
        // Under the lock, so that no Notify that read the flag clear can queue after the removal below.
        MutexLock guard(m_lock);
        if (m_closing)
            return;
        m_closing = true;
    }
    TellEndsDropTheRest();
    CloseAll();
    // Ends still queued may go to a control in this thread's apartment.
    m_queue.Stop(CurrentApartment() != nullptr);
}
