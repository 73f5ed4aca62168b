/*
 * Tests how CPersistenceManager saves and loads a DTM's data set and how it counts data-set locks
 * towards the frame. A stored stream holds a header, the device type, a state word, a modified
 * flag, the repository and then one text per object; older versions lack some of these. Dtm wires
 * the manager to doubles, and StreamBuilder writes streams that the manager itself would not
 * write. The load tests check that a failed load leaves the previous data in place. The lock tests
 * compare the frame's recorded calls with what nested, refused and concurrent locks should cause.
 */
#include "framework/dtmdata/PersistenceManager.h"

#include "framework/dtmdata/DeviceType.h"
#include "framework/dtmdata/StorageHeader.h"
#include "framework/foundation/StreamWrapper.h"

#include "fixtures/ScriptedStream.h"
#include "framework/CaughtException.h"
#include "framework/DataSetDoubles.h"
#include "framework/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {
using Bytes = std::vector<BYTE>;
using test::CaughtFrom;

// The loads below recognize this device type by its name, Transmitter.
const std::wstring kDeviceType = L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                 L"<fdt:VersionInformation name='Transmitter' version='1.0'/>"
                                 L"</fdt:DtmDeviceType>";

// One DTM as the persistence sees it: frame, status, device type, hooks, the
// three objects that its set-up registers, and the manager.
struct Dtm {
    test::DataSetFrameDouble frame;
    CDeviceType deviceType;
    test::DataSetCallbackDouble callback;
    // Registered in this order, which is also the order of their texts in the stream.
    test::DataSetObject offline{L"OfflineParameters"}, online{L"OnlineParameters"}, extra{L"Extra"};
    // Held by pointer so that a test can destroy the manager while the frame double is still there
    // to record calls. As the last member it is also destroyed first.
    std::unique_ptr<CPersistenceManager> manager = std::make_unique<CPersistenceManager>();

    // Only connects the parts. The device type is still empty and no set-up has run, so a load
    // into a new Dtm is a first load.
    Dtm() {
        callback.m_manager = manager.get();
        callback.m_objects = {&offline, &online, &extra};
        manager->Initialize(&frame.m_status, &frame, &frame, &callback, &deviceType);
    }
    // As after the frame's InitNew with a device type.
    void SetUp() {
        deviceType.ReadFromXML(kDeviceType);
        callback.Callback_Initialize(deviceType);
        // Set back to zero so that the counter shows only the set-ups that the manager asks for
        // later.
        callback.m_setUps = 0;
    }
    // Fills in values that are easily lost in storage: a zero byte, an object without bytes, a
    // character outside the basic plane, an empty variant and a null object. Seed 7 gives the
    // offline bytes 07 42 FF 00 and the online bytes 08 10, so different seeds give data sets that
    // can be told apart.
    void Fill(int seed) {
        frame.m_status.SetDataSetState(3);
        frame.m_status.SetIsModifiedInDevice(true);
        offline.Fill({BYTE(seed), 0x42, 0xFF, 0x00});
        online.Fill({BYTE(seed + 1), 0x10});
        extra.Fill({});
        CRepository& repository = manager->GetRepository();
        repository.Set(L"Channel/Name", Variant(L"Loop \u00e9 \U0001F600"));
        repository.Set(L"Channel/Count", Variant(LONG{seed}));
        repository.Set(L"Channel/Gain", Variant(2.5));
        repository.Set(L"Channel/Enabled", Variant(true));
        repository.Set(L"Empty", Variant());
        repository.Set(L"NoObject", Variant(static_cast<IUnknown*>(nullptr)));
    }
    // With clearDirty false the manager writes the same bytes but stays dirty, which lets a test
    // look at the stored form without changing the DTM.
    Bytes Save(bool clearDirty = true) {
        auto stream = CreateComObject<test::ScriptedStream>();
        manager->Save(stream.Get(), clearDirty);
        return stream->m_bytes;
    }
    // The position is where the stream stands when the manager gets it, as left behind by an
    // earlier user of the stream.
    void Load(const Bytes& bytes, std::size_t position = 0) {
        auto stream = CreateComObject<test::ScriptedStream>(bytes);
        stream->m_position = position;
        manager->Load(stream.Get());
    }
    // The parts a failed load must leave as they were.
    std::wstring Snapshot() {
        std::wstring text = std::to_wstring(frame.m_status.GetDataSetState()) + L"|" +
                            std::to_wstring(frame.m_status.IsModifiedInDevice()) + L"|" +
                            offline.WriteToXML() + online.WriteToXML() + extra.WriteToXML();
        // Before is a name that Fill does not set, so tests use it for an entry that was there
        // ahead of the load.
        for (const wchar_t* name : {L"Channel/Name", L"Channel/Count", L"Before"}) {
            try {
                Variant value = manager->GetRepository().Get(name);
                text += L"|" + std::wstring(name) + L"=" + std::to_wstring(value.vt);
                if (value.vt == VT_BSTR)
                    text += value.bstrVal;
                if (value.vt == VT_I4)
                    text += std::to_wstring(value.lVal);
            } catch (const std::exception&) {
                // Get throws for an unknown name. Writing that down as missing makes an entry
                // added or dropped by a failed load show up as a difference.
                text += L"|" + std::wstring(name) + L" missing";
            }
        }
        return text;
    }
};

// Builds a stored data set by hand.
class StreamBuilder {
public:
    // The calls are chained and their order is the byte order in the stream. Nothing here checks
    // the layout, so a test can also build streams that the manager should refuse.
    StreamBuilder& Text(const std::wstring& text) {
        m_writer.WriteString(text);
        return *this;
    }
    StreamBuilder& Number(DWORD value) {
        m_writer.WriteDWORD(value);
        return *this;
    }
    StreamBuilder& Header(DWORD version, DWORD count) {
        return Text(std::wstring(CStorageHeader::kFormatIdentifier)).Number(version).Number(count);
    }
    // Lets a real repository write itself, so the entry has the stored form without the test
    // having to know it.
    StreamBuilder& Repository(const std::wstring& name, LONG value) {
        CRepository repository;
        repository.Set(name, Variant(value));
        repository.Save(m_writer);
        return *this;
    }
    Bytes Get() const { return m_stream->m_bytes; }

private:
    // Has to come before the writer, which is constructed on top of this stream.
    ComPtr<test::ScriptedStream> m_stream = CreateComObject<test::ScriptedStream>();
    CStreamWrapper m_writer{m_stream.Get()};
};

// The text form of a data set object, with its bytes as hex digits: "0102" stands for the bytes 1
// and 2.
std::wstring ObjectText(const wchar_t* name, const wchar_t* hex) {
    return L"<DataSet name='" + std::wstring(name) + L"' bytes='" + hex + L"'/>";
}

// Writes the low byte of each unit first, so the letter A (0x41) becomes 41 00.
Bytes Utf16(std::wstring_view text) {
    Bytes bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<BYTE>(c));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
}

TEST(PersistedDataSet, FreshStreamStartsWithTheHeaderAndSizeMatchesTheSave) {
    Dtm dtm;
    dtm.SetUp();
    dtm.Fill(7);
    // Taken before the save, as a caller does who needs to reserve the space first.
    const ULONG size = dtm.manager->CalculatePersistSize();
    const Bytes bytes = dtm.Save();
    // Texts are stored with a leading count of bytes, not characters: 0x48 is 72, the size of 36
    // UTF-16 units.
    Bytes header = {0x48, 0, 0, 0};
    const Bytes identifier = Utf16(CStorageHeader::kFormatIdentifier);
    header.insert(header.end(), identifier.begin(), identifier.end());
    // The version 4 and the object count 3, both as DWORDs with the low byte first.
    header.insert(header.end(), {4, 0, 0, 0, 3, 0, 0, 0});
    ASSERT_GE(bytes.size(), header.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    EXPECT_EQ(size, bytes.size());

    // A DTM without device type writes it as an empty text.
    Dtm empty;
    const Bytes emptyBytes = empty.Save();
    // The header takes 4 + 72 + 4 + 4 = 84 bytes, so the byte count of the device type stands at
    // 84 to 87.
    EXPECT_EQ(Bytes(emptyBytes.begin() + 84, emptyBytes.begin() + 88), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(empty.manager->CalculatePersistSize(), emptyBytes.size());
}

TEST(PersistedDataSet, EveryVersionLoadsItsFields) {
    struct Case {
        DWORD version; // 0: no header
        // A stream of a later version is read as the newest known one, so 7 is expected to report
        // 4.
        DWORD readVersion;
        bool state, flag, repository;
    };
    const Case cases[] = {
        {0, 0, false, false, false}, {1, 1, false, false, false}, {2, 2, true, false, false},
        {3, 3, true, true, false},   {4, 4, true, true, true},    {7, 4, true, true, true},
    };
    for (const Case& c : cases) {
        StreamBuilder builder;
        // Each version adds to the one before: 1 the header, 2 the state word, 3 the modified
        // flag, 4 the repository. A version 0 stream starts directly with the device type.
        if (c.version > 0)
            builder.Header(c.version, 3);
        builder.Text(kDeviceType);
        if (c.version >= 2)
            builder.Number(2);
        if (c.version >= 3)
            builder.Number(1);
        if (c.version >= 4)
            builder.Repository(L"Stored", 9);
        builder.Text(ObjectText(L"OfflineParameters", L"0102"))
            .Text(ObjectText(L"OnlineParameters", L"03"))
            .Text(ObjectText(L"Extra", L"04"));
        Dtm dtm;
        dtm.manager->GetRepository().Set(L"Before", Variant(LONG{1}));
        dtm.Load(builder.Get());
        SCOPED_TRACE(c.version);
        EXPECT_EQ(dtm.manager->GetHeader().GetVersion(), c.readVersion);
        // Versions without the state word leave the status at 0; the others bring the 2 written
        // above.
        EXPECT_EQ(dtm.frame.m_status.GetDataSetState(), c.state ? 2 : 0);
        EXPECT_EQ(dtm.frame.m_status.IsModifiedInDevice(), c.flag);
        bool stored = true;
        try {
            (void)dtm.manager->GetRepository().Get(L"Stored");
        } catch (const std::exception&) {
            stored = false;
        }
        EXPECT_EQ(stored, c.repository);
        EXPECT_EQ(dtm.manager->GetRepository().Get(L"Before").lVal, 1); // entries of other names stay
        EXPECT_EQ(dtm.offline.Bytes(), Bytes({1, 2}));
        EXPECT_EQ(dtm.extra.Bytes(), Bytes({4}));
        // The first load runs the set-up that registers the objects, and does so once.
        EXPECT_EQ(dtm.callback.m_setUps, 1);
        EXPECT_EQ(dtm.deviceType.GetVerInfo_Name(), L"Transmitter");
    }
}

TEST(PersistedDataSet, TheHeaderCountLimitsTheObjectsRead) {
    // The stream holds four objects and the DTM registers three. A count of 2 stops after the
    // online parameters, so extra keeps its 0x55. A count of 4 goes past the registered objects,
    // and the load still succeeds.
    for (DWORD count : {2u, 4u}) {
        StreamBuilder builder;
        // The three zeros are the state word, the modified flag and a repository without entries.
        builder.Header(4, count).Text(kDeviceType).Number(0).Number(0).Number(0);
        for (const wchar_t* name : {L"OfflineParameters", L"OnlineParameters", L"Extra", L"Fourth"})
            builder.Text(ObjectText(name, L"AA"));
        Dtm dtm;
        dtm.extra.Fill({0x55});
        dtm.Load(builder.Get());
        SCOPED_TRACE(count);
        EXPECT_EQ(dtm.offline.Bytes(), Bytes({0xAA}));
        EXPECT_EQ(dtm.online.Bytes(), Bytes({0xAA}));
        EXPECT_EQ(dtm.extra.Bytes(), count == 2 ? Bytes({0x55}) : Bytes({0xAA}));
    }
}

TEST(PersistedDataSet, StateWordsOutsideTheirValuesAreRefused) {
    // The pairs go beyond the state values 0 to 3 and the flag values 0 and 1 that other tests
    // load. 0x43 would pass as 3 if only its low bits were used, and 0x40 would pass as true if
    // any nonzero flag were accepted.
    for (const auto& [state, modified] : {std::pair<DWORD, DWORD>{4, 0}, {0x43, 0}, {3, 2}, {3, 0x40}}) {
        StreamBuilder builder;
        builder.Header(4, 2).Text(kDeviceType).Number(state).Number(modified).Number(0);
        for (const wchar_t* name : {L"OfflineParameters", L"OnlineParameters"})
            builder.Text(ObjectText(name, L"AA"));
        Dtm dtm;
        SCOPED_TRACE(std::to_string(state) + " " + std::to_string(modified));
        EXPECT_EQ(CaughtFrom([&] { dtm.Load(builder.Get()); }).GetCode(), ErrorCode::kUnexpectedFileContent);
        // The refusal has to come before the objects take over their texts.
        EXPECT_NE(dtm.offline.Bytes(), Bytes({0xAA}));
    }
}

TEST(PersistedDataSet, LoadStartsAtZeroOnlyForAStreamLeftAtItsEnd) {
    Dtm source;
    source.SetUp();
    source.Fill(3);
    const Bytes saved = source.Save();
    {
        LogCapture log;
        Dtm atEnd;
        // A stream handed over at its end has nothing left to read, so the manager goes back to
        // the start and logs that it did.
        atEnd.Load(saved, saved.size());
        EXPECT_TRUE(log.Contains(L"Stream pointer is not 0!"));
        EXPECT_TRUE(log.Contains(L"Stream pointer was at the end of the stream. Set pointer to 0!"));
        EXPECT_EQ(atEnd.offline.Bytes(), source.offline.Bytes());
    }
    LogCapture log;
    Bytes shifted = {1, 2, 3, 4, 5};
    shifted.insert(shifted.end(), saved.begin(), saved.end());
    Dtm middle;
    // Five foreign bytes lie before the data set. The load has to begin at position 5, since going
    // back to zero would read them as the header.
    middle.Load(shifted, 5);
    EXPECT_TRUE(log.Contains(L"Stream pointer is not 0!"));
    EXPECT_FALSE(log.Contains(L"Set pointer to 0!"));
    EXPECT_EQ(middle.online.Bytes(), source.online.Bytes());
}

// Operations: L lock, U unlock, R request save; frame lock events: O own tag,
// o own tag unlock, E empty tag, X another DTM's tag, x its unlock.
struct LockCase {
    const char* name;
    const char* operations;
    const char* results; // one per L and U: 1 true, 0 false
    std::vector<std::wstring> frameCalls;
    DWORD count;
    // A DTM that was not made clean counts as changed, so its last unlock asks the frame to save.
    // With clean set, a save beforehand clears the dirty flags and the save call is missing from
    // the expected list.
    bool lockAnswer = true, unlockAnswer = true, clean = false;
};

TEST(DataSetLock, CallSequencesReachTheFrameOnce) {
    // In "nested", the first L locks at the frame, the second only raises the count to 2, the
    // first U lowers it to 1, and the last U asks for a save and unlocks. In "refused last unlock"
    // the frame says no and the count stays 1. In "locked by other", L and U both return false
    // between O and o, and the U after o releases the lock taken first.
    const LockCase cases[] = {
        {"unlock at 0", "U", "0", {}, 0},
        {"nested", "LLUU", "1111", {L"lock", L"save", L"unlock"}, 0},
        {"nested and clean", "LLUU", "1111", {L"lock", L"unlock"}, 0, true, true, true},
        {"refused lock asks again", "LL", "00", {L"lock", L"lock"}, 0, false},
        {"refused last unlock", "LU", "10", {L"lock", L"save", L"unlock"}, 1, true, false},
        {"locked by other", "LOLUoU", "1001", {L"lock", L"save", L"unlock"}, 0},
        {"save request takes a lock", "R", "", {L"lock", L"save", L"save", L"unlock"}, 0},
        {"save request inside a lock", "LRU", "11", {L"lock", L"save", L"save", L"unlock"}, 0},
        {"clean save request", "R", "", {}, 0, true, true, true},
        {"empty tag counts as own", "ELU", "00", {}, 0},
        {"another DTM's tag is ignored", "XLxU", "11", {L"lock", L"save", L"unlock"}, 0},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dtm dtm;
        dtm.frame.m_lockAnswer = c.lockAnswer;
        dtm.frame.m_unlockAnswer = c.unlockAnswer;
        if (c.clean) {
            dtm.SetUp();
            dtm.Save(true);
            // Drops the calls made by the preparing save, so that only the sequence under test is
            // compared.
            dtm.frame.ClearCalls();
        }
        std::string results;
        for (const char* op = c.operations; *op; ++op) {
            switch (*op) {
            case 'L':
                results += dtm.manager->LockDataSet() ? '1' : '0';
                break;
            case 'U':
                results += dtm.manager->UnlockDataSet() ? '1' : '0';
                break;
            case 'R':
                dtm.manager->RequestSave();
                break;
            case 'O':
                dtm.manager->SetLockedByOther(true, L"system/tag");
                break;
            case 'o':
                dtm.manager->SetLockedByOther(false, L"system/tag");
                break;
            // An empty tag is expected to act like the DTM's own, so the lock and unlock after it
            // are refused.
            case 'E':
                dtm.manager->SetLockedByOther(true, L"");
                break;
            case 'X':
                dtm.manager->SetLockedByOther(true, L"system/other");
                break;
            case 'x':
                dtm.manager->SetLockedByOther(false, L"system/other");
                break;
            }
        }
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(dtm.frame.Calls(), c.frameCalls);
        EXPECT_EQ(dtm.manager->GetLockCount(), c.count);
        // The case with a refused unlock still holds a lock. The frame now agrees to unlock and
        // the loop releases what is left before the manager is destroyed.
        dtm.frame.m_unlockAnswer = true;
        while (dtm.manager->GetLockCount() > 0 && dtm.manager->UnlockDataSet()) {
        }
    }
}

TEST(DataSetLock, AnotherDtmsTagIsLoggedAsAWarning) {
    LogCapture log;
    Dtm dtm;
    dtm.manager->SetLockedByOther(true, L"system/other");
    EXPECT_TRUE(log.Contains(L"system/other"));
    // The foreign tag is logged but must not bar this DTM from locking.
    EXPECT_TRUE(dtm.manager->LockDataSet());
    EXPECT_TRUE(dtm.manager->UnlockDataSet());
}

TEST(DataSetLock, RequestSaveBeforeInitializeDoesNothing) {
    // Without Initialize there is no frame to ask, so the calls have to return false instead of
    // reaching for one.
    CPersistenceManager manager;
    manager.RequestSave();
    EXPECT_FALSE(manager.LockDataSet());
    EXPECT_FALSE(manager.UnlockDataSet());
}

TEST(DataSetLock, AFrameThatSavesInsideTheRequestIsAskedOnce) {
    Dtm dtm;
    dtm.SetUp();
    // The frame saves while it is still being asked to, which clears the dirty flags. The unlock
    // that follows finds nothing to save, so there is one save call where a frame that does not
    // react gets two.
    dtm.frame.m_onSaveRequest = [&] { dtm.Save(true); };
    dtm.manager->RequestSave();
    EXPECT_EQ(dtm.frame.Calls(), std::vector<std::wstring>({L"lock", L"save", L"changed", L"unlock"}));
}

TEST(DataSetLock, TheThreadCallingTheFrameIsRefusedWhenItAsksAgain) {
    LogCapture log;
    Dtm dtm;
    // Starts as true so that the test also fails if the hook is not called at all.
    bool reentered = true;
    dtm.frame.m_onSaveRequest = [&] {
        // The first call is expected to return false, so the second is tried as well and both
        // refusals are checked.
        reentered = dtm.manager->LockDataSet() || dtm.manager->UnlockDataSet();
    };
    ASSERT_TRUE(dtm.manager->LockDataSet());
    // The last unlock asks the frame to save, which runs the hook on this same thread. The nested
    // calls are turned away, and the outer unlock must still finish with the count at 0.
    EXPECT_TRUE(dtm.manager->UnlockDataSet());
    EXPECT_FALSE(reentered);
    EXPECT_EQ(dtm.manager->GetLockCount(), 0u);
    EXPECT_EQ(dtm.frame.Calls(), std::vector<std::wstring>({L"lock", L"save", L"unlock"}));
    EXPECT_TRUE(log.Contains(L"Data-set lock asked for while this thread locks or unlocks at the frame"));
}

TEST(DataSetLock, TwoThreadsKeepTheCountAndTheFrameCallsBalanced) {
    Dtm dtm;
    constexpr int kIterations = 10000;
    std::atomic<int> refused{0};
    // Every round takes and returns one lock with a save request in between, so each thread ends
    // with nothing held. The two threads are meant to wait for each other; a single refusal would
    // be counted.
    auto work = [&] {
        for (int i = 0; i < kIterations; ++i) {
            refused += !dtm.manager->LockDataSet();
            dtm.manager->RequestSave();
            refused += !dtm.manager->UnlockDataSet();
        }
    };
    std::thread frameThread(work), worker(work);
    frameThread.join();
    worker.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(dtm.manager->GetLockCount(), 0u);
    // The frame sees lock and unlock strictly in turn, starting with a lock.
    std::wstring expected = L"lock";
    int locks = 0, unlocks = 0;
    for (const std::wstring& call : dtm.frame.Calls()) {
        // Save requests may fall anywhere between lock and unlock and are left out of the
        // alternation.
        if (call == L"save")
            continue;
        ASSERT_EQ(call, expected);
        (call == L"lock" ? locks : unlocks)++;
        expected = call == L"lock" ? L"unlock" : L"lock";
    }
    EXPECT_EQ(locks, unlocks);
    // Only a lower bound is possible: while both threads hold the lock, the frame sees one lock
    // call for the two, so the total depends on timing.
    EXPECT_GT(locks, 0);
}

TEST(DataSetLock, DestroyingWithLocksHeldLogsOnceAndCallsNoFrame) {
    LogCapture log;
    Dtm dtm;
    ASSERT_TRUE(dtm.manager->LockDataSet());
    ASSERT_TRUE(dtm.manager->LockDataSet());
    // Removes the lock call, so that any call found afterwards comes from the destructor.
    dtm.frame.ClearCalls();
    dtm.manager.reset();
    EXPECT_TRUE(dtm.frame.Calls().empty());
    const std::wstring text = log.Text();
    const auto first = text.find(L"Missing UnlockDataSet!");
    ASSERT_NE(first, std::wstring::npos);
    // Two locks were held, but the message must appear once, not once per lock.
    EXPECT_EQ(text.find(L"Missing UnlockDataSet!", first + 1), std::wstring::npos);
}

TEST(PersistenceHooks, PhasesSurroundSavesAndLoadsEvenWhenTheyFail) {
    Dtm dtm;
    dtm.SetUp();
    const Bytes saved = dtm.Save();
    // The hook gets 4 before and 5 after a save, and 2 before and 3 after a load.
    EXPECT_EQ(dtm.callback.m_phases, std::vector<std::int32_t>({4, 5}));
    dtm.callback.m_phases.clear();
    dtm.Load(saved);
    EXPECT_EQ(dtm.callback.m_phases, std::vector<std::int32_t>({2, 3}));

    dtm.callback.m_phases.clear();
    auto failing = CreateComObject<test::ScriptedStream>();
    // The stream refuses to write, yet the closing phase 5 still has to be reported.
    failing->m_writeResult = E_FAIL;
    EXPECT_NE(test::CodeOf([&] { dtm.manager->Save(failing.Get(), true); }), 0);
    EXPECT_EQ(dtm.callback.m_phases, std::vector<std::int32_t>({4, 5}));
    dtm.callback.m_phases.clear();
    // Two bytes are missing at the end, so the last object's text is cut. The load is already past
    // its opening phase, and both 2 and 3 are reported.
    EXPECT_EQ(test::CodeOf([&] { dtm.Load(Bytes(saved.begin(), saved.end() - 2)); }),
              ErrorCode::kStreamError);
    EXPECT_EQ(dtm.callback.m_phases, std::vector<std::int32_t>({2, 3}));
    dtm.callback.m_phases.clear();
    // The header and the device type's byte count fill 88 bytes, so 100 cuts into the device type
    // text. The load fails before phase 2 and reports only the closing 3.
    EXPECT_EQ(test::CodeOf([&] { dtm.Load(Bytes(saved.begin(), saved.begin() + 100)); }),
              ErrorCode::kStreamError);
    EXPECT_EQ(dtm.callback.m_phases, std::vector<std::int32_t>({3}));

    // A throwing hook is logged and the operation goes on.
    LogCapture log;
    dtm.callback.m_throwFromProgress = true;
    dtm.callback.m_phases.clear();
    // The bytes must equal the earlier save even though the hook throws in both phases.
    EXPECT_EQ(dtm.Save(), saved);
    dtm.Load(saved);
    EXPECT_EQ(dtm.callback.m_phases, std::vector<std::int32_t>({4, 5, 2, 3}));
    EXPECT_TRUE(log.Contains(L"progress hook failed"));
}

TEST(PersistedDataSet, FirstLoadSetsUpOnceAndAReloadMarksDirty) {
    Dtm source;
    source.SetUp();
    source.Fill(1);
    const Bytes saved = source.Save();

    Dtm target;
    target.Load(saved);
    EXPECT_EQ(target.callback.m_setUps, 1);
    // After a first load the DTM equals what is stored, so nothing is left to save.
    EXPECT_FALSE(target.manager->IsDirty());
    EXPECT_FALSE(target.deviceType.IsDirty());
    EXPECT_FALSE(target.manager->GetRepository().IsDirty());

    // The second load replaces data in a DTM that is already set up: no new set-up, but the
    // manager now counts as dirty.
    target.Load(saved);
    EXPECT_EQ(target.callback.m_setUps, 1);
    EXPECT_TRUE(target.manager->IsDirty());
    EXPECT_EQ(target.deviceType.GetVerInfo_Name(), L"Transmitter");
}

TEST(PersistedDataSet, RefusedLoadsChangeNothing) {
    Dtm source;
    source.SetUp();
    source.Fill(1);
    const Bytes saved = source.Save();

    Dtm zombie;
    // A state that does not allow loading is checked first, so neither a set-up nor a device type
    // may be left behind.
    zombie.frame.m_status.ForceState(EDTMState::Zombie);
    const CBaseException error = CaughtFrom([&] { zombie.Load(saved); });
    EXPECT_EQ(error.GetCode(), ErrorCode::kRejectedByStateMachine);
    EXPECT_EQ(error.GetDetails(), L"Reload in state Zombie not allowed!");
    EXPECT_EQ(zombie.callback.m_setUps, 0);
    EXPECT_FALSE(zombie.deviceType.HasDescription());

    Dtm refusing;
    // The hooks turn the device type down. The load has read it by then, but must not keep it.
    refusing.callback.m_accept = false;
    const std::wstring before = refusing.Snapshot();
    EXPECT_EQ(test::CodeOf([&] { refusing.Load(saved); }), ErrorCode::kDeviceTypeNotSupported);
    EXPECT_EQ(refusing.Snapshot(), before);
    EXPECT_EQ(refusing.callback.m_setUps, 0);
    EXPECT_FALSE(refusing.deviceType.HasDescription());
}

TEST(PersistedDataSet, ACutOrCorruptStreamLeavesTheDataSetAsItWas) {
    Dtm source;
    source.SetUp();
    source.Fill(9);
    const Bytes saved = source.Save();

    Dtm other;
    other.SetUp();
    other.Fill(2);
    // The state, the flag and the repository entries are made different from the source, so that
    // any part taken over from a failed load shows in the snapshot.
    other.frame.m_status.SetDataSetState(1);
    other.frame.m_status.SetIsModifiedInDevice(false);
    other.manager->GetRepository().Set(L"Before", Variant(LONG{5}));
    other.manager->GetRepository().Set(L"Channel/Name", Variant(L"old"));
    other.manager->GetRepository().ClearDirty();
    const Bytes previous = other.Save();

    // A reload into a DTM that holds another data set, and a first load.
    Dtm reload;
    reload.Load(previous);
    reload.manager->GetRepository().Set(L"Before", Variant(LONG{5}));
    const std::wstring reloadBefore = reload.Snapshot();
    // Tries every length from 0 to one byte short of the whole, so each field is cut at each of
    // its bytes.
    for (std::size_t cut = 0; cut < saved.size(); ++cut) {
        const Bytes prefix(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_NE(test::CodeOf([&] { reload.Load(prefix); }), 0) << cut;
        ASSERT_EQ(reload.Snapshot(), reloadBefore) << cut;
        Dtm fresh;
        const std::wstring freshBefore = fresh.Snapshot();
        ASSERT_NE(test::CodeOf([&] { fresh.Load(prefix); }), 0) << cut;
        ASSERT_EQ(fresh.Snapshot(), freshBefore) << cut;
        // A cut before the end of the device type gives no set-up, a later one gives one.
        ASSERT_LE(fresh.callback.m_setUps, 1);
    }

    // The last object's count made odd or larger than the stream.
    const std::size_t lastCount = saved.size() - 4 - 2 * source.extra.WriteToXML().size();
    // The first count is even but far larger than the stream. The second is one more than the true
    // byte count and so odd, which no text of two-byte characters can have.
    for (DWORD count : {DWORD{0x7FFFFFF0}, DWORD(2 * source.extra.WriteToXML().size() + 1)}) {
        Bytes corrupt = saved;
        for (int i = 0; i < 4; ++i)
            corrupt[lastCount + static_cast<std::size_t>(i)] = static_cast<BYTE>(count >> (8 * i));
        EXPECT_EQ(test::CodeOf([&] { reload.Load(corrupt); }), ErrorCode::kStreamError) << count;
        EXPECT_EQ(reload.Snapshot(), reloadBefore);
    }
    // The same DTM has to take a good stream after all these failures.
    reload.Load(saved);
    EXPECT_EQ(reload.offline.Bytes(), source.offline.Bytes());
}

// A first load refused after the set-up for its device type undoes the
// set-up: the DTM persists as made, and the data set it then takes gives
// what it gives a fresh DTM.
TEST(PersistedDataSet, AFirstLoadRefusedAfterItsSetUpLeavesTheDtmAsMade) {
    Dtm source;
    source.SetUp();
    source.Fill(4);
    const Bytes saved = source.Save();
    Dtm fresh;
    fresh.Load(saved);

    Dtm dtm;
    // The set-up itself writes a repository entry, so undoing it has to remove that entry as well
    // as the registered objects.
    dtm.callback.m_onSetUp = [&] { dtm.manager->GetRepository().Set(L"Channel/Name", Variant(L"set up")); };
    // Saved without clearing the dirty flags, because the dirty state as made is compared too.
    const Bytes asMade = dtm.Save(false);
    const bool dirtyAsMade = dtm.manager->IsDirty();
    for (std::size_t cut = 0; cut < saved.size(); ++cut) {
        const Bytes prefix(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_NE(test::CodeOf([&] { dtm.Load(prefix); }), 0) << cut;
        // The same DTM is used for all cuts, so after each failure the next load has to count as a
        // first load again.
        ASSERT_EQ(dtm.callback.m_undoneSetUps, dtm.callback.m_setUps) << cut;
        ASSERT_FALSE(dtm.deviceType.HasDescription()) << cut;
        ASSERT_EQ(dtm.Save(false), asMade) << cut;
        ASSERT_EQ(dtm.manager->IsDirty(), dirtyAsMade) << cut;
    }
    // Makes sure that some of the cuts got as far as the set-up; otherwise the comparison above
    // would hold with zero on both sides.
    EXPECT_GT(dtm.callback.m_setUps, 0);
    dtm.Load(saved);
    // The stored Channel/Name replaces the value written by the set-up hook, so both DTMs end with
    // the same bytes.
    EXPECT_EQ(dtm.Save(false), fresh.Save(false));
    EXPECT_EQ(dtm.manager->IsDirty(), fresh.manager->IsDirty());
}

TEST(PersistedDataSet, AnObjectRefusingItsTextPutsTheOthersBack) {
    StreamBuilder builder;
    builder.Header(4, 3).Text(kDeviceType).Number(3).Number(1).Repository(L"Stored", 9);
    builder.Text(ObjectText(L"OfflineParameters", L"01"))
        .Text(ObjectText(L"OnlineParameters", L"02"))
        .Text(L"<NotADataSet/>");
    Dtm dtm;
    dtm.SetUp();
    dtm.Save();
    // Changed after the save, so the DTM holds one unsaved change. Putting the old text back must
    // not lose the dirty mark along with it.
    dtm.offline.Fill({0x11});
    const std::wstring before = dtm.Snapshot();
    EXPECT_EQ(test::CodeOf([&] { dtm.Load(builder.Get()); }), ErrorCode::kInvalidXmlFormat);
    EXPECT_EQ(dtm.Snapshot(), before);
    // The change not yet saved is still one.
    EXPECT_TRUE(dtm.manager->IsDirty());
}

TEST(PersistedDataSet, SaveAndLoadIntoAFreshDtmGiveTheSameBytes) {
    Dtm source;
    source.SetUp();
    source.Fill(4);
    const Bytes unchanged = source.Save(false);
    // Saving a copy leaves the manager and its objects dirty and does not tell the frame of a
    // change.
    EXPECT_TRUE(source.manager->IsDirty());
    EXPECT_TRUE(source.offline.IsDirty());
    EXPECT_TRUE(source.frame.Calls().empty());

    const Bytes saved = source.Save(true);
    EXPECT_EQ(saved, unchanged);
    EXPECT_FALSE(source.manager->IsDirty());
    // Only the save that clears the dirty flags is reported to the frame, and once.
    EXPECT_EQ(source.frame.Calls(), std::vector<std::wstring>({L"changed"}));

    Dtm target;
    target.Load(saved);
    EXPECT_FALSE(target.manager->IsDirty());
    EXPECT_FALSE(target.offline.IsDirty() || target.online.IsDirty() || target.extra.IsDirty());
    EXPECT_EQ(target.offline.Bytes(), source.offline.Bytes());
    EXPECT_EQ(target.online.Bytes(), source.online.Bytes());
    EXPECT_EQ(target.frame.m_status.GetDataSetState(), 3);
    EXPECT_TRUE(target.frame.m_status.IsModifiedInDevice());
    EXPECT_EQ(target.manager->CalculatePersistSize(), saved.size());
    // Storing the loaded data again must give identical bytes, which covers the repository and its
    // special values without comparing them one by one.
    EXPECT_EQ(target.Save(), saved);
}

} // namespace

namespace {
// The frame saves on its thread, as asked, while the worker still marks and
// asks: the dirty flags are read and cleared in turn.
TEST(DataSetLock, TheFrameSavesWhileTheWorkerRequestsSaves) {
    Dtm dtm;
    dtm.SetUp();
    dtm.Fill(1);
    // The worker marks the data dirty and asks for a save, which locks and unlocks at the frame,
    // while this thread saves. Both touch the dirty flags at the same time.
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) {
            dtm.manager->SetDirty();
            dtm.manager->RequestSave();
        }
    });
    for (int i = 0; i < 300; ++i)
        dtm.Save(true);
    worker.join();
    // The worker may have marked the data after the last save in the loop. With the worker
    // finished, this save has to leave the manager clean.
    dtm.Save(true);
    EXPECT_FALSE(dtm.manager->IsDirty());
    EXPECT_EQ(dtm.manager->GetLockCount(), 0u);
}
} // namespace
