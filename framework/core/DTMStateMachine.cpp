/*
 * Checks life-cycle moves and incoming calls against two constant tables of 'Y' and '-', and
 * carries out the accepted moves. SetState looks up the move, stores the new state and then calls
 * the tracker, in that order, so observers are told of a move already made. The instance queries
 * load the current state once and pass it to the static overloads, which refuse numbers outside
 * the tables before indexing. The enumerators' numeric values are the indices, so enums and tables
 * must change together.
 */
#include "framework/core/DTMStateMachine.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"

#include <array>
#include <string_view>

namespace {
// Rows: the current state; columns: the new state, 0 to 11. 'Y' allowed.
constexpr std::array<std::string_view, CDTMStateMachine::kStateCount> kTransitions = {
    // 0123456789AB
    "-Y-Y--------", //  0 Up
    "--Y---------", //  1 NewCreated
    "----Y------Y", //  2 NewEnabled
    "----Y-------", //  3 ExistingCreated
    "-----Y------", //  4 Running
    "---------YYY", //  5 Configured
    "-------Y--Y-", //  6 GoingOffline
    "------Y---Y-", //  7 Online
    "-------Y--Y-", //  8 GoingOnline
    "-----------Y", //  9 Destroyed
    "-----Y--Y---", // 10 CommunicationSet
    "-Y-Y--------", // 11 Zombie
};

// One row of the call table: the text GetConditionName returns, and one character for each of the
// 12 states.
struct Condition {
    const wchar_t* name;
    std::string_view states; // columns: the current state, 0 to 11
};

// The row order is the numbering of EDTMCondition, as the look-up indexes by its value. A missing
// row would still compile and leave an empty `states`, which IsConditionAllowed would read past
// its end. Row 6, IDtm::SetCommunication, has its one 'Y' in column 5, so that call is accepted in
// Configured alone.
constexpr std::array<Condition, CDTMStateMachine::kConditionCount> kConditions = {{
    //                                                      0123456789AB
    {L"IPersistXXX::InitNew", /*                         */ "Y----------Y"},
    {L"IPersistXXX::Load", /*                            */ "Y----------Y"},
    {L"IPersistXXX::Save", /*                            */ "-----YYYY-Y-"},
    {L"IDtm::Environment", /*                            */ "-Y-Y--------"},
    {L"IDtm::InitNew", /*                                */ "--Y---------"},
    {L"IDtm::Config", /*                                 */ "----Y-------"},
    {L"IDtm::SetCommunication", /*                       */ "-----Y------"},
    {L"IDtm::ReleaseCommunication", /*                   */ "----------Y-"},
    {L"IDtm::PreparedToDelete", /*                       */ "-----Y------"},
    {L"IDtm::PrepareToRelease", /*                       */ "--Y--Y---Y--"},
    {L"IDtm::SetLanguage", /*                            */ "--Y-YY----Y-"},
    {L"IDtm::InvokeFunctionRequest", /*                  */ "-----YYYY-Y-"},
    {L"IDtm::PrepareToReleaseCommunication", /*          */ "------YYY-Y-"},
    {L"IDtm::PrivateDialogEnabled", /*                   */ "-----YYYY-Y-"},
    {L"IDtm::GetFunctions", /*                           */ "----YYYYY-Y-"},
    {L"IDtmActiveXInformation", /*                       */ "----YYYYY-Y-"},
    {L"IDtmApplication", /*                              */ "-----YYYY-Y-"},
    {L"IDtmChannel", /*                                  */ "----YYYYY-Y-"},
    {L"IDtmDocumentation", /*                            */ "-----YYYY-Y-"},
    {L"IDtmDiagnosis", /*                                */ "-----YYYY-Y-"},
    {L"IDtmInformation", /*                              */ "--Y-YYYYY-Y-"},
    {L"IDtmImportExport", /*                             */ "-----Y------"},
    {L"IDtmOnlineDiagnosis", /*                          */ "-------YY-Y-"},
    {L"IDtmOnlineParameter", /*                          */ "-------YY-Y-"},
    {L"IDtmParameter", /*                                */ "-----YYYY-Y-"},
    {L"IFdtCommunicationEvents", /*                      */ "------YYY-Y-"},
    {L"IFdtEvents", /*                                   */ "----YYYYY-Y-"},
    {L"IFdtChannel", /*                                  */ "----YYYYY-Y-"},
    {L"IFdtChannelActiveXInformation", /*                */ "----YYYYY-Y-"},
    {L"IFdtChannelSubTopology::OnAddChild", /*           */ "----YYYYY-Y-"},
    {L"IFdtChannelSubTopology::OnRemoveChild", /*        */ "----YYYYY-Y-"},
    {L"IFdtChannelSubTopology::ScanRequest", /*          */ "-------YY-Y-"},
    {L"IFdtChannelSubTopology::ValidateAddChild", /*     */ "----YYYYY-Y-"},
    {L"IFdtChannelSubTopology::ValidateRemoveChild", /*  */ "----YYYYY-Y-"},
    {L"IFdtCommunication::Abort", /*                     */ "------YYY-Y-"},
    {L"IFdtCommunication::ConnectRequest", /*            */ "------YYY-Y-"},
    {L"IFdtCommunication::DisconnectRequest", /*         */ "------YYY-Y-"},
    {L"IFdtCommunication::TransactionRequest", /*        */ "------YYY-Y-"},
    {L"IFdtCommunication::GetSupportedProtocols", /*     */ "-----YYYY-Y-"},
    {L"IFdtCommunication::SequenceBegin", /*             */ "------YYY-Y-"},
    {L"IFdtCommunication::SequenceStart", /*             */ "------YYY-Y-"},
    {L"IFdtCommunication::SequenceEnd", /*               */ "------YYY-Y-"},
    {L"IFdtFunctionBlockData", /*                        */ "-----YYYY-Y-"},
    {L"IDtm2::Environment2", /*                          */ "-Y-Y--------"},
    {L"IDtm2::SetSystemGuiLabel", /*                     */ "--Y-YYYYY-Y-"},
    {L"IDtmInformation2", /*                             */ "--Y-YYYYY-Y-"},
    {L"IDtmHardwareIdentification", /*                   */ "------YYY-Y-"},
    {L"IFdtCommunicationEvents2", /*                     */ "------YYY-Y-"},
    {L"IFdtChannelSubTopology2::SetChildrenAddresses", /**/ "----YYYYY-Y-"},
    {L"IFdtChannelScan::ScanRequest", /*                 */ "-------YY-Y-"},
    {L"IFdtChannelScan::CancelAction", /*                */ "-------YY-Y-"},
    {L"IDtmSingleInstanceDataAccess::GetItemList", /*    */ "-----YYYY-Y-"},
    {L"IDtmSingleInstanceDataAccess::Read", /*           */ "-----YYYY-Y-"},
    {L"IDtmSingleInstanceDataAccess::Write", /*          */ "-----YYYY-Y-"},
    {L"IDtmSingleDeviceDataAccess::CancelRequest", /*    */ "------YYY-Y-"},
    {L"IDtmSingleDeviceDataAccess::ItemListRequest", /*  */ "-----YYYY-Y-"},
    {L"IDtmSingleDeviceDataAccess::ReadRequest", /*      */ "-------YY-Y-"},
    {L"IDtmSingleDeviceDataAccess::WriteRequest", /*     */ "-------YY-Y-"},
}};

// The upper bound is excluded: with a count of 12, 0 and 11 pass while -1 and 12 do not.
bool InRange(std::int32_t value, std::int32_t count) {
    return value >= 0 && value < count;
}

std::int32_t Index(EDTMState state) {
    return static_cast<std::int32_t>(state);
}

std::int32_t Index(EDTMCondition condition) {
    return static_cast<std::int32_t>(condition);
}
} // namespace

CDTMStateMachine::CDTMStateMachine() = default;

CDTMStateMachine::~CDTMStateMachine() = default;

// Takes the lock, so it waits out a SetState that is between its check and its store. The const
// queries below read the atomic directly and may answer for a state that is just being replaced.
EDTMState CDTMStateMachine::GetState() {
    CriticalSectionGuard guard(m_lock);
    return m_state.load();
}

void CDTMStateMachine::SetState(EDTMState state, bool skipCheck, const std::wstring& reason) {
    // Check and store share one hold of the lock, so two checked moves cannot both start from the
    // same state. If two threads leave Configured, one for CommunicationSet and one for Destroyed,
    // and the first wins, the second is checked against row 10, which allows only Configured and
    // GoingOnline, and throws.
    CriticalSectionGuard guard(m_lock);
    const EDTMState previous = m_state.load();
    if (!skipCheck && !IsTransitionAllowed(previous, state))
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBase_SetState),
                             ErrorCode::kInvalidStateTransition,
                             GetStateName(previous) + L" -> " + GetStateName(state));
    // True only under `skipCheck`: no row of kTransitions has a 'Y' in its own column, so a
    // checked move to the current state has already thrown.
    if (state == previous)
        return;
    m_state.store(state);
    // Observers may read or move the state themselves.
    guard.Unlock();
    // The pair is passed from the locals, since another thread or an observer may have moved
    // m_state again by the time an observer runs.
    m_tracker.NotifyStateChange(previous, state, reason);
}

bool CDTMStateMachine::IsTransitionAllowed(EDTMState state) const {
    return IsTransitionAllowed(m_state.load(), state);
}

bool CDTMStateMachine::IsConditionAllowed(EDTMCondition condition) const {
    return IsConditionAllowed(condition, m_state.load());
}

bool CDTMStateMachine::IsCommunicating() const {
    return IsCommunicatingState(m_state.load());
}

// `from` picks the row and `to` the column: Configured to Destroyed reads row 5, column 9, a 'Y',
// while the way back reads row 9, column 5, a '-'.
bool CDTMStateMachine::IsTransitionAllowed(EDTMState from, EDTMState to) {
    if (!InRange(Index(from), kStateCount) || !InRange(Index(to), kStateCount))
        return false;
    return kTransitions[Index(from)][Index(to)] == 'Y';
}

bool CDTMStateMachine::IsConditionAllowed(EDTMCondition condition, EDTMState state) {
    // Both range tests must come first, because neither of the two operator[] calls below checks
    // its index.
    if (!InRange(Index(condition), kConditionCount) || !InRange(Index(state), kStateCount))
        return false;
    return kConditions[Index(condition)].states[Index(state)] == 'Y';
}

std::wstring CDTMStateMachine::GetStateName(EDTMState state) {
    // The leading :: reaches the free function; without it the name would mean this member, which
    // would call itself without end.
    return InRange(Index(state), kStateCount) ? ::GetStateName(state) : L"?Unknown State?";
}

std::wstring CDTMStateMachine::GetConditionName(EDTMCondition condition) {
    return InRange(Index(condition), kConditionCount) ? kConditions[Index(condition)].name
                                                      : L"? Unknown Condition ?";
}

CStateTracker& CDTMStateMachine::GetStateTracker() {
    return m_tracker;
}
