// The collection of parameter data sets: registration, selection, the
// forwarding face and the shared lock.
#include "DeviceModel/services/Parameters.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "framework/foundation/LanguageSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Checks a collection of data sets that is addressed by id and forwards parameter calls to
// whichever set is selected. Two sets carry the same parameter with different values, so the value
// read back tells which set answered. The fixture registers both and selects id 2; the tests then
// switch the selection, offer unknown sets and ids, and commit an edit. The last test switches on
// one thread while another reads, which relies on the lock the collection shares with its sets.
constexpr std::int32_t kValue = 7;

class ParametersTest : public ::testing::Test {
protected:
    ParametersTest() {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetText(L"UNKNOWN_VIRTUAL_MEMORY", L"Unknown data set");
        // Both sets get a parameter under the same number; the bytes 1 and 2 written below are
        // what tells them apart.
        for (CVirtualMemory* dataSet : {&m_offline, &m_online})
            CParameterFactory(dataSet, nullptr).CreateNumericParameter(kValue, L"value", EUInt8);
        m_offline.WriteValue(kValue, std::vector<BYTE>{1});
        m_online.WriteValue(kValue, std::vector<BYTE>{2});
        // The online set is registered first but under id 2, so a mix-up of id and registration
        // order would show up in the tests.
        EXPECT_TRUE(m_parameters.AddMemory(&m_online, 2));
        EXPECT_TRUE(m_parameters.AddMemory(&m_offline, 1));
        m_parameters.SelectById(2);
    }

    // The message of the standard exception the call throws; empty when none.
    static std::string FailureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    // The collection hands back these very objects, so they are declared before it and destroyed
    // after it.
    CVirtualMemory m_offline{nullptr, nullptr, L"OfflineParameters", false};
    CVirtualMemory m_online{nullptr, nullptr, L"OnlineParameters", true};
    CParameters m_parameters;
};

TEST_F(ParametersTest, DataSetsAreRegisteredOnceWithOwnerAndId) {
    EXPECT_EQ(m_parameters.GetCurrentId(), 2u);
    EXPECT_EQ(m_parameters.GetMemory(1)->GetName(), L"OfflineParameters");
    EXPECT_EQ(m_parameters.GetMemory(2)->GetName(), L"OnlineParameters");
    EXPECT_EQ(m_offline.GetStoreId(), 1);
    EXPECT_EQ(m_offline.GetLock(), m_parameters.GetCriticalSection());

    // Id 1 is taken: the second set is refused, the first stays registered, and the refused set is
    // not given the shared lock.
    CVirtualMemory other(nullptr, nullptr, L"Other", false);
    EXPECT_FALSE(m_parameters.AddMemory(&other, 1));
    EXPECT_EQ(m_parameters.GetMemory(1), &m_offline);
    EXPECT_EQ(other.GetLock(), nullptr);
}

TEST_F(ParametersTest, SelectionSwitchesWhatTheFaceForwardsTo) {
    EXPECT_EQ(m_parameters.GetPrimitiveParameter(kValue)->GetValueWrapper()->GetUInt8(), 2);
    EXPECT_TRUE(m_parameters.IsOnline());
    m_parameters.SelectById(1);
    EXPECT_EQ(m_parameters.GetPrimitiveParameter(kValue)->GetValueWrapper()->GetUInt8(), 1);
    EXPECT_EQ(m_parameters.GetName(), L"OfflineParameters");
    EXPECT_EQ(m_parameters.GetLock(), m_parameters.GetCriticalSection());
    EXPECT_EQ(m_parameters.GetBufferAdministration(), m_offline.GetBufferAdministration());

    // A separate data set with a registered name selects the registered one.
    CVirtualMemory copy(nullptr, nullptr, L"OnlineParameters", true);
    m_parameters.SelectByMemory(&copy);
    EXPECT_EQ(m_parameters.GetCurrentMemory(), &m_online);
    EXPECT_EQ(m_parameters.GetCurrentId(), 2u);
    // Clearing the owner through the face must not take the shared lock away from the selected
    // online set.
    m_parameters.SetOwner(nullptr);
    EXPECT_EQ(m_online.GetLock(), m_parameters.GetCriticalSection());
}

TEST_F(ParametersTest, UnknownDataSetsAreRefusedAndChangeNothing) {
    CVirtualMemory stranger(nullptr, nullptr, L"Stranger", false);
    EXPECT_EQ(FailureOf([&] { m_parameters.SelectById(3); }), "Unknown data set");
    EXPECT_EQ(FailureOf([&] { m_parameters.SelectByMemory(&stranger); }), "Unknown data set");
    EXPECT_EQ(FailureOf([&] { m_parameters.GetMemory(0); }), "Unknown data set");
    EXPECT_EQ(FailureOf([&] { m_parameters.IsModified(9); }), "Unknown data set");
    EXPECT_EQ(m_parameters.GetCurrentMemory(), &m_online);

    // Without a selection the current set is simply null, while calls that need one throw.
    CParameters empty;
    EXPECT_EQ(empty.GetCurrentMemory(), nullptr);
    EXPECT_EQ(FailureOf([&] { empty.GetCurrentId(); }), "Unknown data set");
    EXPECT_EQ(FailureOf([&] { empty.HasParameter(kValue); }), "Unknown data set");
}

TEST_F(ParametersTest, ModifiedAfterACommittedEditUntilReset) {
    EXPECT_FALSE(m_parameters.IsModified(1));
    m_offline.BeginEdit();
    // Only set 1 is edited, so set 2 must stay unmodified: the state is kept for each set.
    m_offline.GetPrimitiveParameter(kValue)->GetValueWrapper()->SetUInt8(9);
    EXPECT_TRUE(m_offline.CommitEdit());
    EXPECT_TRUE(m_parameters.IsModified(1));
    EXPECT_FALSE(m_parameters.IsModified(2));
    m_offline.ResetDirty();
    EXPECT_FALSE(m_parameters.IsModified(1));
}

TEST_F(ParametersTest, ReadersOnAnotherThreadSeeOneOfTheDataSets) {
    // The worker switches while another thread reads through the face.
    std::atomic<bool> running{true};
    std::atomic<int> odd{0};
    std::thread reader([&] {
        while (running) {
            const std::wstring name = m_parameters.GetCurrentMemory()->GetName();
            // The comparison adds 1 for a name belonging to neither set, so one bad read leaves
            // the count above zero.
            odd += name != L"OfflineParameters" && name != L"OnlineParameters";
        }
    });
    // The ids alternate 1, 2, 1, 2, so nearly every call changes the selection under the reader.
    for (int i = 0; i < 20000; ++i)
        m_parameters.SelectById(1 + i % 2);
    running = false;
    // The reader uses locals of this test by reference, so it must end before they are checked and
    // destroyed.
    reader.join();
    EXPECT_EQ(odd.load(), 0);
}

} // namespace
