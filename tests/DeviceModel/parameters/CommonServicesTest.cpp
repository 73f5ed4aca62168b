/*
 * Tests the services that parameters share: the two-way lookup of names and ids, index resolution,
 * the custom initializer and the device model logger. The lookup tests run the same registrations
 * before, after and during those of other lookups, because a table that outlives a single lookup
 * must not change its answers. The initializer tests fill a data set, evaluate it and watch what a
 * failure leaves behind. The last test sets up the process-wide logger and reads its file back, so
 * it depends on the order of the messages.
 */
#include "DeviceModel/parameters/CommonServices.h"

#include <gtest/gtest.h>

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/IndexResolution.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "DeviceModel/parameters/ParameterInitializerBase.h"
#include "DeviceModel/parameters/ParameterInitializerCustom.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/Logger.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

namespace {

TEST(LookupServiceTest, FirstRegistrationWinsInEachDirection) {
    CLookupService lookup;
    // The two directions are filled independently. Id 6 gets the name pressure while that name
    // keeps id 5, and other gets id 5 while id 5 keeps the name pressure.
    lookup.AddName(5, L"pressure");
    lookup.AddName(6, L"pressure");
    lookup.AddName(5, L"other");
    EXPECT_EQ(5, lookup.GetIDForName(L"pressure"));
    EXPECT_EQ(L"pressure", lookup.GetNameForID(6));
    EXPECT_EQ(L"pressure", lookup.GetNameForID(5));
    EXPECT_EQ(5, lookup.GetIDForName(L"other"));
    EXPECT_TRUE(lookup.HasID(6));
    EXPECT_FALSE(lookup.HasName(L"Pressure")); // case-sensitive
    // A missing id yields a placeholder text, whereas a missing name throws below.
    EXPECT_EQ(L"No name for 17", lookup.GetNameForID(17));
    try {
        lookup.GetIDForName(L"Pressure");
        FAIL();
    } catch (const CBaseException& error) {
        EXPECT_EQ(512, error.GetCode());
        EXPECT_EQ(L"no id for name Pressure found", error.GetText());
        EXPECT_NE(std::wstring::npos,
                  error.GetLocation().find(L"CLookupService::GetIDForName (LookupService:"));
    }
}

// Registers more names than any DTM, among them pairs that clash with those of
// RegistersLikeAFreshLookup, so later lookups start from this table.
void RegisterManyNames() {
    CLookupService earlier;
    for (std::int32_t id = 100; id < 2100; ++id) {
        earlier.AddName(id, L"p" + std::to_wstring(id));
    }
    // These contradict the registrations used below: here id 6 is other and pressure is 5, there
    // id 6 is pressure and pressure is 6.
    for (const auto& [id, name] : {std::pair{5, L"pressure"}, {6, L"other"}, {9, L"temp"}, {10, L"flow"}}) {
        earlier.AddName(id, name);
    }
}

// The answers of a lookup that saw only these registrations, one by one or,
// given a block, as the block (filled with them on first use).
void RegistersLikeAFreshLookupVia(CLookupService::NameBlock* block) {
    CLookupService lookup;
    // The order decides the answers. Since 9 is temp first, the later pair with flow only gives
    // that name its id 9; the last pair then names id 10 flow, but flow stays 9.
    const std::pair<std::int32_t, const wchar_t*> added[] = {
        {6, L"pressure"}, {5, L"pressure"}, {5, L"other"}, {9, L"temp"},
        {11, L"temp"},    {9, L"flow"},     {10, L"flow"}};
    // Only the first call fills the block. Later calls reuse it, so the same block is registered
    // before and after other lookups have added their names.
    if (block != nullptr && block->Names().empty()) {
        for (const auto& [id, name] : added) {
            block->Add(id, name);
        }
    }
    if (block != nullptr) {
        lookup.AddNames(*block);
    } else {
        for (const auto& [id, name] : added) {
            lookup.AddName(id, name);
        }
    }
    const std::pair<const wchar_t*, std::int32_t> idsByName[] = {
        {L"pressure", 6}, {L"other", 5}, {L"temp", 9}, {L"flow", 9}};
    for (const auto& [name, id] : idsByName) {
        EXPECT_EQ(id, lookup.GetIDForName(name)) << name;
    }
    const std::pair<std::int32_t, const wchar_t*> namesById[] = {{6, L"pressure"}, {5, L"pressure"},
                                                                 {9, L"temp"},     {11, L"temp"},
                                                                 {10, L"flow"},    {100, L"No name for 100"}};
    for (const auto& [id, name] : namesById) {
        EXPECT_EQ(name, lookup.GetNameForID(id)) << id;
    }
    // Only RegisterManyNames adds this name and id. Finding them here would mean that another
    // lookup's names show through.
    EXPECT_FALSE(lookup.HasName(L"p100"));
    EXPECT_FALSE(lookup.HasID(100));
    EXPECT_FALSE(lookup.HasName(L"Temp"));
    EXPECT_THROW(lookup.GetIDForName(L"p100"), CBaseException);
}

void RegistersLikeAFreshLookup() {
    RegistersLikeAFreshLookupVia(nullptr);
}

TEST(LookupServiceTest, StartsFromAnEarlierLookupsNamesWithoutSeeingThem) {
    RegistersLikeAFreshLookup();
    RegisterManyNames();
    RegistersLikeAFreshLookup();
    // Runs the same checks on a second thread while this one registers the clashing names.
    std::thread other(RegistersLikeAFreshLookup);
    RegisterManyNames();
    RegistersLikeAFreshLookup();
    // The thread must be joined before its object goes away, since destroying a joinable
    // std::thread ends the process.
    other.join();
}

// A block marks what the shared table holds without looking it up, and still
// answers as the names one by one where the table holds a clashing pair.
TEST(LookupServiceTest, ABlockRegistersAsItsNamesOneByOne) {
    CLookupService::NameBlock block;
    RegistersLikeAFreshLookupVia(&block);
    RegisterManyNames();
    RegistersLikeAFreshLookupVia(&block);
    RegistersLikeAFreshLookupVia(&block);
    // The block is captured by reference and so must outlive the thread, which the join ensures.
    // It was filled by the first call above, so neither thread adds to it now.
    std::thread other([&block] { RegistersLikeAFreshLookupVia(&block); });
    RegisterManyNames();
    RegistersLikeAFreshLookupVia(&block);
    other.join();

    CLookupService::NameBlock shared;
    for (std::int32_t id = 100; id < 110; ++id) {
        shared.Add(id, L"p" + std::to_wstring(id));
    }
    CLookupService lookup;
    lookup.AddName(103, L"mine"); // stored before: the block's pair for 103 loses to it
    lookup.AddNames(shared);
    EXPECT_EQ(L"mine", lookup.GetNameForID(103));
    // The name's own direction was still free, so p103 finds 103 although that id is called mine.
    EXPECT_EQ(103, lookup.GetIDForName(L"p103"));
    EXPECT_EQ(L"p109", lookup.GetNameForID(109));
    EXPECT_EQ(100, lookup.GetIDForName(L"p100"));
    // RegisterManyNames has registered p110, but the block ends at 109.
    EXPECT_FALSE(lookup.HasName(L"p110"));
}

TEST(DeviceModelLoggerTest, OwnsItsLoggerAndLookup) {
    CCommonServices services;
    ASSERT_NE(nullptr, services.GetLogger());
    ASSERT_NE(nullptr, services.GetLookupService());
    services.GetLogger()->Log(LogLevel::Error, L"title", L"detail"); // silent until configured, never fails
}

TEST(ResolveIndexValueTest, TakesTheSourceOrItsCurrentValue) {
    test::TestCommonServices services;
    CVirtualMemory dataSet(nullptr, &services, L"OnlineParameters", true);
    test::AddPlain<CFloatValueWrapper>(dataSet, 3, EFloat).SetFloat(-2.9f);
    // 4000000000 is above 2147483647, the largest signed 32-bit index, and must therefore resolve
    // to -1 below.
    test::AddPlain<CUInt32ValueWrapper>(dataSet, 4, EUInt32).GetValueWrapper()->SetUInt32(4000000000u);

    // With false the number is itself the index. With true it is the id of a parameter whose
    // current value is taken, except that -1 comes back unchanged.
    EXPECT_EQ(3, ResolveIndexValue(dataSet, 3, false));
    EXPECT_EQ(-1, ResolveIndexValue(dataSet, -1, true));
    EXPECT_EQ(-2, ResolveIndexValue(dataSet, 3, true)); // truncated toward zero
    EXPECT_THROW(ResolveIndexValue(dataSet, 9, true), CParameterError);
    // Exactly one record also shows that the -1 above was not looked up as an id.
    EXPECT_EQ(1u, services.logger.records.size());      // the lookup logged the missing id
    EXPECT_EQ(-1, ResolveIndexValue(dataSet, 4, true)); // beyond 32 bits: no index
}

// The shape of the generated initializer: fills the data set given at construction.
class FillingInitializer : public CParameterInitializerBase {
public:
    FillingInitializer(IVirtualMemory* dataSet, ICommonServices* services, void* data)
        : CParameterInitializerBase(dataSet, services, data) {}
    void Initialize() override {
        // The data pointer holds the address of an int pointer, so callers must pass an int** or
        // this cast reads the wrong type.
        auto* evaluated = *static_cast<int**>(GetData());
        auto& vm = *static_cast<CVirtualMemory*>(GetDataSet());
        auto& parameter = test::AddPlain<CUInt8ValueWrapper>(vm, 1, EUInt8);
        parameter.AddEvaluation(std::make_unique<test::CountingEvaluation>(*evaluated, *evaluated));
        // Throws only after the parameter has been added, so a failed fill still leaves parameter
        // 1 in the data set. Both tests that use this class rely on that.
        if (m_fail) {
            throw std::runtime_error("description incomplete");
        }
    }
    bool m_fail = false;
};

TEST(ParameterInitializerCustomTest, FillsThenEvaluatesAndSwallowsFailures) {
    for (bool fail : {false, true}) {
        test::TestCommonServices services;
        CVirtualMemory dataSet(nullptr, &services, L"WorkingVM", false);
        int evaluations = 0;
        int* counter = &evaluations;
        CParameterInitializerCustomOf<FillingInitializer> initializer(&dataSet, &services, &counter);
        initializer.m_fail = fail;
        IInitializer& asInitializer = initializer;
        // The exception must stop inside Initialize. What was filled before it is kept, but the
        // evaluation step is skipped.
        EXPECT_NO_THROW(asInitializer.Initialize());
        EXPECT_TRUE(dataSet.HasParameter(1));
        EXPECT_EQ(fail ? 0 : 1, evaluations) << fail; // no evaluation after a failed fill
    }
}

// The process logger is configured once per process; this test owns that.
TEST(DeviceModelLoggingTest, FailuresThatGoNoFurtherAreLogged) {
    // The process id keeps test processes that run at the same time from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("zelmar_device_model_" + std::to_string(getpid()) + ".log");
    ASSERT_TRUE(GetLogger().Configure(CDefaultLogger::BuildConfiguration(file.wstring(), L"1", L"4")));
    {
        // The inner block destroys the services before the file is read, because the logger's
        // closing message is expected at the end of the log.
        CCommonServices services;
        services.GetLogger()->Log(LogLevel::Error, L"Access violation!", L"detail text");
        services.GetLogger()->Log(LogLevel::Warning, L"warning", L"");
        services.GetLogger()->Log(LogLevel::Trace, L"trace", L"");
        services.GetLogger()->Log(LogLevel::LibraryTrace, L"above the level", L"");

        CVirtualMemory dataSet(nullptr, &services, L"WorkingVM", false);
        int evaluations = 0;
        int* counter = &evaluations;
        CParameterInitializerCustomOf<FillingInitializer> initializer(&dataSet, &services, &counter);
        initializer.m_fail = true;
        // The failure is swallowed and logged, and parameter 1 remains for the post-edit action
        // below.
        initializer.Initialize();

        test::RecordingOperations failing(true, true);
        auto* parameter = dataSet.GetPrimitiveParameter(1);
        parameter->SetPostEditAction(5, &failing);
        // A failing operation turns into a false result and a log entry, not into an exception.
        EXPECT_FALSE(parameter->ExecutePostEditAction());
    }
    std::ifstream in(file);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    const char* expected[] = {
        "Level: 3, >>DeviceModel<<\n\nDevice Model Logger created.\n",
        "Level: 1, >>DeviceModel<<\n\nAccess violation!\ndetail text\n",
        "Level: 2, >>DeviceModel<<\n\nwarning\n",
        "Level: 4, >>DeviceModel<<\n\ntrace\n",
        "Level: 1\nCParameterInitializerCustom::Initialize()",
        "description incomplete",
        "Level: 1\nCPrimitiveParameter::ExecutePostEditAction",
        "method failed",
        "Level: 3, >>DeviceModel<<\n\nDevice Model Logger terminated.\n",
    };
    // Each search starts at the previous match, so the parts must appear in this order, with other
    // text allowed between them.
    std::size_t position = 0;
    for (const char* part : expected) {
        const std::size_t found = log.find(part, position);
        ASSERT_NE(std::string::npos, found) << part << "\nin\n" << log;
        position = found;
    }
    EXPECT_EQ(std::string::npos, log.find("above the level"));
}

} // namespace
