/*
 * Passes each reported state change on to the frame, unless Configured is involved, and to the
 * open user interfaces. OnStateChanged picks the frame's event interface by FDT version;
 * UseIDtmEvents or UseIDtmEvents2 then fetches that interface from the container for this one
 * change and sends it. For the newer interface a document is built from a fixed template, the two
 * state words and any communication error found in the reason. Exceptions and failure codes in
 * these two methods end in the log, so the user interfaces are still told. Initialize supplies the
 * collaborators and registers; Terminate takes the registrations back.
 */
#include "framework/dtmdata/OnlineStateObserver.h"

#include "framework/dtmdata/IStateTracker.h"
#include "framework/dtmdata/IUIManagerServices.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/UINotification.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IDtmEvents.h"

namespace {

// Both attributes start empty and MakeTransitionDocument fills them. It finds the elements by the
// names and the fdt prefix written here, so a change to this text must be matched in its paths.
constexpr const wchar_t* kTransitionTemplate =
    L"<FDT xmlns='x-schema:DTMStateSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\t"
    L"<DtmStateTransition>\t\t<PreviousState fdt:dtmStateMachine='' />\t\t"
    L"<CurrentState fdt:dtmStateMachine='' /></DtmStateTransition></FDT>";

// The frame's event interface I, asked of the frame's container fetched on
// this thread; null when the frame has no container or does not offer I.
template <class I> ComPtr<I> FrameEvents(IContainerServices* containerServices) {
    if (!containerServices)
        return {};
    // Every frame interface begins with IUnknown's slots; the container stays
    // an incomplete type outside the framework core.
    const ComPtr<IUnknown> frame =
        ComPtr<IUnknown>::Adopt(reinterpret_cast<IUnknown*>(containerServices->GetFrameActiveX()));
    return frame ? frame.As<I>() : ComPtr<I>();
}

// The first fdt:CommunicationError of the text; none for an empty text, and
// none (logged) for one that does not parse. The prefix is the FDT one, not
// whatever the text binds "fdt" to: an element of another namespace would
// make the transition document invalid for the frame.
XmlNode CommunicationErrorOf(const std::wstring& reason) {
    if (reason.empty())
        return {};
    // A reason that is not XML costs the frame only the error detail: the transition is still
    // built and sent without it.
    try {
        const XmlDocument document = GetXMLLoader().LoadFromString(reason, false, GetFdtNamespaceManager());
        return document.SelectSingleNode(L"//fdt:CommunicationError");
    }
    ZELMAR_CATCH_AND_LOG(L"COnlineStateObserver::MakeTransitionDocument", L"")
    return {};
}
} // namespace

// The pointers are stored before the first registration, so a change reported straight afterwards
// finds them in place. Without a tracker nothing is registered, and Terminate then has nothing to
// take back.
void COnlineStateObserver::Initialize(IStateTracker* tracker, IContainerServices* containerServices,
                                      IDTMStatus* status, IUIManagerServices* uiManager) {
    m_tracker = tracker;
    m_containerServices = containerServices;
    m_status = status;
    m_uiManager = uiManager;
    if (!m_tracker)
        return;
    for (std::size_t i = 0; i < kObservedStates.size(); ++i)
        m_registrations[i] = m_tracker->RegisterObserver(kObservedStates[i], this);
    m_registered = true;
}

// Does nothing on a second call or when Initialize had no tracker, since m_registered is true only
// between the two.
void COnlineStateObserver::Terminate() {
    if (!m_registered)
        return;
    for (const std::uint32_t registration : m_registrations)
        m_tracker->UnregisterObserver(registration);
    m_registered = false;
}

void COnlineStateObserver::OnStateChanged(EDTMState previous, EDTMState current, const std::wstring& reason) {
    // Configured on either side, or a missing status, skips the frame but not the user interfaces
    // below. Both frame methods use m_status unchecked and rely on this test.
    if (previous != EDTMState::Configured && current != EDTMState::Configured && m_status) {
        const std::int32_t version = m_status->GetFdtVersion();
        if (version >= 1)
            UseIDtmEvents2(previous, current, reason);
        else if (version == 0)
            UseIDtmEvents(previous, current);
    }
    // A reason counts as an abort only on arrival in CommunicationSet. GoingOnline to
    // CommunicationSet with a text gives the aborted text; GoingOffline to CommunicationSet with
    // an empty one gives that state's ordinary text.
    const bool aborted = current == EDTMState::CommunicationSet && !reason.empty();
    const std::wstring text = aborted ? DTMInfo::AbortedState() : DTMInfo::State(current);
    if (m_uiManager)
        m_uiManager->NotifyAll(DTMInfo::kNotificationKind, text);
}

// Reduces the change to a yes or no. GoingOnline to Online sends true; GoingOffline or Online to
// CommunicationSet sends false. GoingOnline to CommunicationSet sends nothing, because the frame
// was not told of an online state that could now end.
void COnlineStateObserver::UseIDtmEvents(EDTMState previous, EDTMState current) {
    bool online = false;
    if (previous == EDTMState::GoingOnline && current == EDTMState::Online)
        online = true;
    else if (current != EDTMState::CommunicationSet ||
             (previous != EDTMState::GoingOffline && previous != EDTMState::Online))
        return;
    try {
        const ComPtr<IDtmEvents> events = FrameEvents<IDtmEvents>(m_containerServices);
        // A missing interface is turned into E_FAIL, so it takes the same logging path as a frame
        // that answers with a failure.
        const HRESULT result = events ? events->OnOnlineStateChanged(Bstr(m_status->GetSystemTag()).Get(),
                                                                     online ? VARIANT_TRUE : VARIANT_FALSE)
                                      : E_FAIL;
        if (FAILED(result))
            LogFailure(result, L"COnlineStateObserver::UseIDtmEvents");
    }
    ZELMAR_CATCH_AND_LOG(L"COnlineStateObserver::UseIDtmEvents", m_status->GetLogContext())
}

void COnlineStateObserver::UseIDtmEvents2(EDTMState previous, EDTMState current, const std::wstring& reason) {
    try {
        const ComPtr<IDtmEvents2> events = FrameEvents<IDtmEvents2>(m_containerServices);
        // Stays E_FAIL when the frame lacks IDtmEvents2; the document is then not built at all.
        HRESULT result = E_FAIL;
        if (events) {
            const Bstr transition(MakeTransitionDocument(previous, current, reason));
            result = events->OnStateChanged(Bstr(m_status->GetSystemTag()).Get(), transition.Get());
        }
        if (FAILED(result))
            LogFailure(result, L"COnlineStateObserver::UseIDtmEvents2");
    }
    ZELMAR_CATCH_AND_LOG(L"COnlineStateObserver::UseIDtmEvents2", m_status->GetLogContext())
}

// The code is logged as a signed decimal, so E_FAIL (0x80004005) appears as -2147467259.
void COnlineStateObserver::LogFailure(std::int32_t result, const wchar_t* function) {
    GetLogger().Log(LogLevel::Error, m_status->GetLogContext(), ZELMAR_LOCATION(function), L"Failed!",
                    std::to_wstring(result));
}

std::wstring COnlineStateObserver::MakeTransitionDocument(EDTMState previous, EDTMState current,
                                                          const std::wstring& reason) {
    const XmlNode error = CommunicationErrorOf(reason);
    const XmlDocument document =
        GetXMLLoader().LoadFromString(kTransitionTemplate, false, GetNullNamespaceManager());
    // Without an error node the transition carries just the two states, as for an ordinary change.
    if (error)
        CXMLUtilities::AddChildNodeAt(document.Node(), L"//DtmStateTransition", error, true, false);
    CXMLUtilities::SetNodeValue(document.Node(), L"//PreviousState/@fdt:dtmStateMachine",
                                GetStateMachineText(previous));
    CXMLUtilities::SetNodeValue(document.Node(), L"//CurrentState/@fdt:dtmStateMachine",
                                GetStateMachineText(current));
    const std::wstring text = document.Xml();
    GetLogger().Log(LogLevel::LibraryTrace, L"",
                    ZELMAR_LOCATION(LocationText::kCOnlineStateObserver_MakeTransitionDocument), text, L"");
    return text;
}

// The empty answer for other states, such as Configured, would leave the attribute blank;
// OnStateChanged keeps those changes away from the document.
std::wstring COnlineStateObserver::GetStateMachineText(EDTMState state) {
    static constexpr struct {
        EDTMState state;
        const wchar_t* word;
    } kWords[] = {{EDTMState::Online, L"online"},
                  {EDTMState::GoingOnline, L"goingOnline"},
                  {EDTMState::GoingOffline, L"goingOffline"},
                  {EDTMState::CommunicationSet, L"communicationSet"}};
    for (const auto& [known, word] : kWords) {
        if (known == state)
            return word;
    }
    return L"";
}
