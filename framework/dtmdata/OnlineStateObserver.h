#pragma once
// COnlineStateObserver: tells the frame and the open user interfaces of every
// change of the DTM's online state. An FDT 1.2 frame hears OnOnlineStateChanged
// when the DTM arrives online or drops back to CommunicationSet; an FDT 1.2.1
// frame gets a state-transition document for every change among the four
// communicating states, carrying the communication error of an aborted
// connection; changes from or to Configured reach the user interfaces only.
// A frame that fails or lacks the interface is logged; the user interfaces
// are told in every case.
// Thread: the thread that changed the state, after the state machine released
// its lock; no lock of its own. Owner: the DTM's framework object, as a member;
// none of its collaborators is owned. Terminate before destruction.
#include "framework/dtmdata/IStateObserver.h"

#include <array>
#include <cstdint>
#include <string>

class IStateTracker;
class IUIManagerServices;
class IContainerServices;
class IDTMStatus;

class COnlineStateObserver : public IStateObserver {
public:
    COnlineStateObserver() = default;
    COnlineStateObserver(const COnlineStateObserver&) = delete;
    COnlineStateObserver& operator=(const COnlineStateObserver&) = delete;

    // Registers for the changes into Online, CommunicationSet, GoingOffline,
    // GoingOnline and Configured, in this order.
    void Initialize(IStateTracker* tracker, IContainerServices* containerServices, IDTMStatus* status,
                    IUIManagerServices* uiManager);
    void Terminate();

    void OnStateChanged(EDTMState previous, EDTMState current, const std::wstring& reason) override;

    // The state-transition document for an FDT 1.2.1 frame.
    static std::wstring MakeTransitionDocument(EDTMState previous, EDTMState current,
                                               const std::wstring& reason);
    // The state's word in that document; empty outside the four communicating states.
    static std::wstring GetStateMachineText(EDTMState state);

private:
    void UseIDtmEvents(EDTMState previous, EDTMState current);
    void UseIDtmEvents2(EDTMState previous, EDTMState current, const std::wstring& reason);
    void LogFailure(std::int32_t result, const wchar_t* function);

    static constexpr std::array<EDTMState, 5> kObservedStates = {
        EDTMState::Online, EDTMState::CommunicationSet, EDTMState::GoingOffline, EDTMState::GoingOnline,
        EDTMState::Configured};

    IStateTracker* m_tracker = nullptr;
    IContainerServices* m_containerServices = nullptr;
    IDTMStatus* m_status = nullptr;
    IUIManagerServices* m_uiManager = nullptr;
    std::array<std::uint32_t, 5> m_registrations{};
    bool m_registered = false;
};
