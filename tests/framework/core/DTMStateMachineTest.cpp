/*
 * Checks the state machine of a DTM against two hand-typed tables: which of its 12 states may
 * follow which, and in which states each of 58 conditions holds. Most tests put a fresh machine
 * into a start state with the check switched off, attempt a checked SetState, then compare the
 * error code, the resulting state and what an observer heard. A refused move has to leave all
 * three untouched apart from code 518. The remaining tests cover numbers outside the tables,
 * callbacks that read the machine, and four threads moving one machine at once.
 */
#include "framework/core/DTMStateMachine.h"

#include "framework/CaughtException.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

namespace {

// The tables as the design gives them, typed here once more. Columns are the
// new state (transitions) or the current state (conditions), 0 to 11.
constexpr const char* kExpectedTransitions[12] = {
    "-Y-Y--------", "--Y---------", "----Y------Y", "----Y-------", "-----Y------", "---------YYY",
    "-------Y--Y-", "------Y---Y-", "-------Y--Y-", "-----------Y", "-----Y--Y---", "-Y-Y--------",
};

// The row position is the numeric value of EDTMCondition, so rows must stay in enum order; a row
// inserted in the middle shifts all those after it. Row 9, IDtm::PrepareToRelease, has Y at
// positions 2, 5 and 9, so it is allowed in NewEnabled, Configured and Destroyed.
constexpr std::pair<const wchar_t*, const char*> kExpectedConditions[58] = {
    {L"IPersistXXX::InitNew", "Y----------Y"},
    {L"IPersistXXX::Load", "Y----------Y"},
    {L"IPersistXXX::Save", "-----YYYY-Y-"},
    {L"IDtm::Environment", "-Y-Y--------"},
    {L"IDtm::InitNew", "--Y---------"},
    {L"IDtm::Config", "----Y-------"},
    {L"IDtm::SetCommunication", "-----Y------"},
    {L"IDtm::ReleaseCommunication", "----------Y-"},
    {L"IDtm::PreparedToDelete", "-----Y------"},
    {L"IDtm::PrepareToRelease", "--Y--Y---Y--"},
    {L"IDtm::SetLanguage", "--Y-YY----Y-"},
    {L"IDtm::InvokeFunctionRequest", "-----YYYY-Y-"},
    {L"IDtm::PrepareToReleaseCommunication", "------YYY-Y-"},
    {L"IDtm::PrivateDialogEnabled", "-----YYYY-Y-"},
    {L"IDtm::GetFunctions", "----YYYYY-Y-"},
    {L"IDtmActiveXInformation", "----YYYYY-Y-"},
    {L"IDtmApplication", "-----YYYY-Y-"},
    {L"IDtmChannel", "----YYYYY-Y-"},
    {L"IDtmDocumentation", "-----YYYY-Y-"},
    {L"IDtmDiagnosis", "-----YYYY-Y-"},
    {L"IDtmInformation", "--Y-YYYYY-Y-"},
    {L"IDtmImportExport", "-----Y------"},
    {L"IDtmOnlineDiagnosis", "-------YY-Y-"},
    {L"IDtmOnlineParameter", "-------YY-Y-"},
    {L"IDtmParameter", "-----YYYY-Y-"},
    {L"IFdtCommunicationEvents", "------YYY-Y-"},
    {L"IFdtEvents", "----YYYYY-Y-"},
    {L"IFdtChannel", "----YYYYY-Y-"},
    {L"IFdtChannelActiveXInformation", "----YYYYY-Y-"},
    {L"IFdtChannelSubTopology::OnAddChild", "----YYYYY-Y-"},
    {L"IFdtChannelSubTopology::OnRemoveChild", "----YYYYY-Y-"},
    {L"IFdtChannelSubTopology::ScanRequest", "-------YY-Y-"},
    {L"IFdtChannelSubTopology::ValidateAddChild", "----YYYYY-Y-"},
    {L"IFdtChannelSubTopology::ValidateRemoveChild", "----YYYYY-Y-"},
    {L"IFdtCommunication::Abort", "------YYY-Y-"},
    {L"IFdtCommunication::ConnectRequest", "------YYY-Y-"},
    {L"IFdtCommunication::DisconnectRequest", "------YYY-Y-"},
    {L"IFdtCommunication::TransactionRequest", "------YYY-Y-"},
    {L"IFdtCommunication::GetSupportedProtocols", "-----YYYY-Y-"},
    {L"IFdtCommunication::SequenceBegin", "------YYY-Y-"},
    {L"IFdtCommunication::SequenceStart", "------YYY-Y-"},
    {L"IFdtCommunication::SequenceEnd", "------YYY-Y-"},
    {L"IFdtFunctionBlockData", "-----YYYY-Y-"},
    {L"IDtm2::Environment2", "-Y-Y--------"},
    {L"IDtm2::SetSystemGuiLabel", "--Y-YYYYY-Y-"},
    {L"IDtmInformation2", "--Y-YYYYY-Y-"},
    {L"IDtmHardwareIdentification", "------YYY-Y-"},
    {L"IFdtCommunicationEvents2", "------YYY-Y-"},
    {L"IFdtChannelSubTopology2::SetChildrenAddresses", "----YYYYY-Y-"},
    {L"IFdtChannelScan::ScanRequest", "-------YY-Y-"},
    {L"IFdtChannelScan::CancelAction", "-------YY-Y-"},
    {L"IDtmSingleInstanceDataAccess::GetItemList", "-----YYYY-Y-"},
    {L"IDtmSingleInstanceDataAccess::Read", "-----YYYY-Y-"},
    {L"IDtmSingleInstanceDataAccess::Write", "-----YYYY-Y-"},
    {L"IDtmSingleDeviceDataAccess::CancelRequest", "------YYY-Y-"},
    {L"IDtmSingleDeviceDataAccess::ItemListRequest", "-----YYYY-Y-"},
    {L"IDtmSingleDeviceDataAccess::ReadRequest", "-------YY-Y-"},
    {L"IDtmSingleDeviceDataAccess::WriteRequest", "-------YY-Y-"},
};

// Indexed by the numeric state, in the same order as the table columns.
constexpr const wchar_t* kStateNames[12] = {
    L"Up",           L"NewCreated", L"NewEnabled",  L"ExistingCreated", L"Running",          L"Configured",
    L"GoingOffline", L"Online",     L"GoingOnline", L"Destroyed",       L"CommunicationSet", L"Zombie"};

// The cast does no range check, which lets tests pass numbers such as -1 or 12 that name no state.
EDTMState State(int value) {
    return static_cast<EDTMState>(value);
}

EDTMCondition Condition(int value) {
    return static_cast<EDTMCondition>(value);
}

// Records every change it is told of; may read the machine while it is told.
class RecordingObserver : public IStateObserver {
public:
    explicit RecordingObserver(CDTMStateMachine* machine = nullptr) : m_machine(machine) {}
    // Takes the observer's own lock because the threaded test delivers callbacks from several
    // threads at once. Changes and reasons are pushed under one lock, so equal positions in both
    // lists belong to the same call.
    void OnStateChanged(EDTMState previous, EDTMState current, const std::wstring& reason) override {
        std::lock_guard guard(m_lock);
        m_changes.push_back({previous, current});
        m_reasons.push_back(reason);
        // Without a machine m_seenInside stays empty; with one it shows which state GetState
        // reports during the callback.
        if (m_machine)
            m_seenInside.push_back(m_machine->GetState());
    }
    // Returns a copy made under the lock, so the caller can walk it without holding anything.
    std::vector<std::pair<EDTMState, EDTMState>> Changes() {
        std::lock_guard guard(m_lock);
        return m_changes;
    }

    CDTMStateMachine* m_machine;
    std::mutex m_lock;
    std::vector<std::pair<EDTMState, EDTMState>> m_changes;
    std::vector<std::wstring> m_reasons;
    std::vector<EDTMState> m_seenInside;
};

// A machine in the given state, an observer of every state attached.
struct ObservedMachine {
    explicit ObservedMachine(EDTMState start) {
        // The check is skipped because most states cannot be reached from Up in one allowed move.
        // A new machine already stands in Up, so that start needs no move.
        if (start != EDTMState::Up)
            machine.SetState(start, true, L"");
        // Registration follows the setup move, so that move is not recorded. One registration per
        // target state means a later change is heard exactly once.
        for (int state = 0; state < 12; ++state)
            machine.GetStateTracker().RegisterObserver(State(state), &observer);
    }
    CDTMStateMachine machine;
    RecordingObserver observer;
};

// Walks all 144 pairs with a new machine for each, so one failing pair cannot change the start
// state of the next. The table's diagonal holds no Y, hence a checked move from a state to itself
// counts as refused too.
TEST(DTMStateMachine, EveryTransitionFollowsTheTable) {
    for (int from = 0; from < 12; ++from) {
        for (int to = 0; to < 12; ++to) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            ObservedMachine observed(State(from));
            const bool allowed = kExpectedTransitions[from][to] == 'Y';
            EXPECT_EQ(observed.machine.IsTransitionAllowed(State(to)), allowed);
            // CodeOf gives 0 when nothing is thrown. From Up (row 0) a move to 1 or 3 gives 0 and
            // one recorded change; a move to 2 gives 518, no change, and the machine stays in Up.
            const int code = test::CodeOf([&] { observed.machine.SetState(State(to), false, L""); });
            EXPECT_EQ(code, allowed ? 0 : 518);
            EXPECT_EQ(observed.machine.GetState(), allowed ? State(to) : State(from));
            EXPECT_EQ(observed.observer.m_changes.size(), allowed ? 1u : 0u);
        }
    }
}

// Comparing the name first ties the enum number to its row, so a reordered enum shows up as a
// wrong name and not just as puzzling cells.
TEST(DTMStateMachine, EveryConditionCellFollowsTheTable) {
    for (int condition = 0; condition < 58; ++condition) {
        EXPECT_EQ(CDTMStateMachine::GetConditionName(Condition(condition)),
                  kExpectedConditions[condition].first);
        for (int state = 0; state < 12; ++state) {
            SCOPED_TRACE(testing::Message() << "condition " << condition << " state " << state);
            ObservedMachine observed(State(state));
            EXPECT_EQ(observed.machine.IsConditionAllowed(Condition(condition)),
                      kExpectedConditions[condition].second[state] == 'Y');
        }
    }
}

// Covers a negative number, the first number past the end (12 states, 58 conditions) and a far
// larger one. Queries answer false or a placeholder name, while a checked SetState throws 518 and
// leaves the machine in Up.
TEST(DTMStateMachine, NumbersOutsideTheTablesAreNotAllowed) {
    CDTMStateMachine machine;
    for (int outside : {-1, 12, 255}) {
        EXPECT_FALSE(machine.IsTransitionAllowed(State(outside)));
        EXPECT_FALSE(
            CDTMStateMachine::IsConditionAllowed(EDTMCondition::IPersistXXX_InitNew, State(outside)));
        EXPECT_EQ(CDTMStateMachine::GetStateName(State(outside)), L"?Unknown State?");
        EXPECT_EQ(test::CodeOf([&] { machine.SetState(State(outside), false, L""); }), 518);
    }
    for (int outside : {-1, 58, 1000}) {
        EXPECT_FALSE(machine.IsConditionAllowed(Condition(outside)));
        EXPECT_EQ(CDTMStateMachine::GetConditionName(Condition(outside)), L"? Unknown Condition ?");
    }
    EXPECT_EQ(machine.GetState(), EDTMState::Up);
}

// The rows take three ways to be refused: a move to the same state, a move between two valid
// states that the table lacks, and a target beyond the last state, whose name becomes the
// placeholder.
TEST(DTMStateMachine, AForbiddenMoveThrowsWithBothNamesAndTellsNobody) {
    const struct {
        EDTMState from, to;
        const wchar_t* details;
    } kCases[] = {{EDTMState::Configured, EDTMState::Configured, L"Configured -> Configured"},
                  {EDTMState::Running, EDTMState::Zombie, L"Running -> Zombie"},
                  {EDTMState::Up, State(12), L"Up -> ?Unknown State?"}};
    for (const auto& row : kCases) {
        ObservedMachine observed(row.from);
        const CBaseException error = test::CaughtFrom([&] { observed.machine.SetState(row.to, false, L""); });
        EXPECT_EQ(error.GetCode(), 518);
        EXPECT_EQ(error.GetDetails(), row.details);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the location is left open except for the source name checked next.
        EXPECT_EQ(error.GetLocation().rfind(L"CDTMBase::SetState (", 0), 0u) << error.GetLocation();
        EXPECT_NE(error.GetLocation().find(L"DTMStateMachine"), std::wstring::npos);
        EXPECT_EQ(observed.machine.GetState(), row.from);
        EXPECT_TRUE(observed.observer.m_changes.empty());
    }
}

// Running to Online is not in the table, yet the skipped check lets it through. The second call
// finds the machine already in Online and is dropped silently, so the reason "again" reaches no
// observer.
TEST(DTMStateMachine, SkippingTheCheckMovesAnywhereButNotToItself) {
    ObservedMachine observed(EDTMState::Running);
    observed.machine.SetState(EDTMState::Online, true, L"why");
    observed.machine.SetState(EDTMState::Online, true, L"again");
    EXPECT_EQ(observed.machine.GetState(), EDTMState::Online);
    EXPECT_EQ(observed.observer.m_changes,
              (std::vector<std::pair<EDTMState, EDTMState>>{{EDTMState::Running, EDTMState::Online}}));
    EXPECT_EQ(observed.observer.m_reasons, std::vector<std::wstring>{L"why"});
}

// The observer calls GetState from within its callback, so the new state must be stored before
// observers are told.
TEST(DTMStateMachine, ObserversRunOutsideTheLockAndSeeTheNewState) {
    CDTMStateMachine machine;
    EXPECT_EQ(machine.GetState(), EDTMState::Up);
    EXPECT_EQ(machine.GetStateTracker().GetLastKnownState(), EDTMState::Up);
    RecordingObserver observer(&machine);
    machine.GetStateTracker().RegisterObserver(EDTMState::NewCreated, &observer);
    machine.SetState(EDTMState::NewCreated, false, L"");
    EXPECT_EQ(observer.m_seenInside, std::vector<EDTMState>{EDTMState::NewCreated});
}

TEST(DTMStateMachine, NamesAndCommunicatingStates) {
    CDTMStateMachine machine;
    for (int state = 0; state < 12; ++state) {
        EXPECT_EQ(CDTMStateMachine::GetStateName(State(state)), kStateNames[state]);
        machine.SetState(State(state), true, L"");
        // States 6, 7, 8 and 10 are GoingOffline, Online, GoingOnline and CommunicationSet.
        // Destroyed (9) lies between them, so a plain range comparison would be wrong.
        const bool communicating = state == 6 || state == 7 || state == 8 || state == 10;
        EXPECT_EQ(machine.IsCommunicating(), communicating) << state;
        EXPECT_EQ(IsCommunicatingState(State(state)), communicating) << state;
    }
}

// Threads race along the connection cycle; every change an observer hears is
// a move of the table, from the state it actually replaced.
TEST(DTMStateMachine, ConcurrentMovesHandObserversThePreviousStateTheyReplaced) {
    CDTMStateMachine machine;
    // Placed in the cycle before the observer is attached, so the first recorded change comes from
    // a thread.
    machine.SetState(EDTMState::CommunicationSet, true, L"");
    RecordingObserver observer;
    for (EDTMState state :
         {EDTMState::CommunicationSet, EDTMState::GoingOnline, EDTMState::Online, EDTMState::GoingOffline})
        machine.GetStateTracker().RegisterObserver(state, &observer);
    // Each step, including the wrap from CommunicationSet to GoingOnline, is a Y in the table:
    // 10->8->7->6->10.
    const EDTMState cycle[] = {EDTMState::GoingOnline, EDTMState::Online, EDTMState::GoingOffline,
                               EDTMState::CommunicationSet};
    std::vector<HANDLE> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(StartThread([&machine, &cycle, t] {
            for (int i = 0; i < 300; ++i) {
                try {
                    // Thread t starts t steps into the cycle, so the threads ask for different
                    // states and many requests are refused. That is expected, and the refusal is
                    // swallowed so the loop goes on.
                    machine.SetState(cycle[(i + t) % 4], false, L"");
                } catch (const CBaseException&) {
                }
            }
            return DWORD{0};
        }));
    }
    // The threads use machine, cycle and observer from this stack frame, so all of them must
    // finish before the results are read and the frame ends.
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    const auto changes = observer.Changes();
    EXPECT_FALSE(changes.empty());
    // Pairs are judged one by one and not as a chain, because callbacks from different threads may
    // be recorded in another order than the moves happened. A previous state read too early would
    // show up as a pair the table forbids.
    for (const auto& [previous, current] : changes)
        EXPECT_TRUE(CDTMStateMachine::IsTransitionAllowed(previous, current))
            << static_cast<int>(previous) << " -> " << static_cast<int>(current);
}

} // namespace
