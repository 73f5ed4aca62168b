// The device model's persistence document: both data sets and the additional
// data saved and loaded, the version rules, hostile documents and failures.
#include "DeviceModel/services/PersistenceService.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/services/IPersistentItem.h"
#include "DeviceModel/services/Parameters.h"
#include "framework/CaughtException.h"
#include "framework/FrameworkDoubles.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/XMLLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using Bytes = std::vector<BYTE>;

// Saves two data sets and named additional items to one XML document and loads them back, checking
// bytes, modified state, user messages and log after each step. The fixture fills an online set of
// eight one-byte parameters and an offline set of four, registers them under ids 2 and 1, and
// gives the collection to the service. Tests feed it documents, mostly built by a helper, and
// compare snapshots of the buffers from before and after. A load either takes effect in both sets
// or leaves both as they were. The last test runs a writer thread against saving and loading, with
// the collection's lock as the only coordination.
constexpr std::int32_t kOnlineSize = 8;
constexpr std::int32_t kOfflineSize = 4;
constexpr wchar_t kLoadFailed[] = L"Error during loading Device Model data.";
constexpr wchar_t kLoadFailedText[] = L"Loading failed";
constexpr wchar_t kMismatch[] =
    L"Error during loading Device Model data: data version mismatch or invalid data!";
constexpr wchar_t kMismatchText[] = L"Wrong version";
constexpr wchar_t kPadded[] = L"Device Model data shorter than its data set; the rest is filled with zeros.";

// Runs the evaluations of a parameter, failing when asked to.
class FailingEvaluation : public IParameterEvaluation {
public:
    // Keeps a reference to the flag, not its value, so that a test can switch the failure on and
    // off after the parameter has taken ownership of the evaluation.
    explicit FailingEvaluation(const bool& fail) : m_fail(fail) {}
    void OnChanged() override {
        if (m_fail)
            throw std::runtime_error("relation failed");
    }
    void OnReceived() override {}

private:
    const bool& m_fail;
};

// An additional item that holds one text. With the fail flag set it throws in both directions, so
// the same class serves the failing load and the failing save.
class TextItem : public IPersistentItem {
public:
    explicit TextItem(std::wstring text, bool fail = false) : text(std::move(text)), m_fail(fail) {}
    void ReadFromXML(const std::wstring& loaded) override {
        if (m_fail)
            throw std::runtime_error("item refused");
        text = loaded;
    }
    std::wstring WriteToXML(std::int32_t flags) override {
        if (m_fail)
            throw std::runtime_error("item refused");
        EXPECT_EQ(flags, 0);
        return text;
    }
    std::wstring text;

private:
    bool m_fail;
};

class PersistenceServiceTest : public ::testing::Test {
protected:
    // Each id gets one EUInt8 parameter, created in ascending order, so byte n of a buffer is the
    // value of parameter n. The tests rely on this when they compare whole buffers with
    // hexadecimal text.
    PersistenceServiceTest() {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetText(L"PERSISTENCE_SERVICE_ERROR_LOADING_DATA", kLoadFailedText);
        GetLanguageSupport().SetText(L"PERSISTENCE_SERVICE_ERROR_SAVING_DATA", L"Saving failed");
        GetLanguageSupport().SetText(L"PERSISTENCE_SERVICE_ERROR_DATA_VERSION_MISMATCH", kMismatchText);
        for (std::int32_t id = 0; id < kOnlineSize; ++id)
            CParameterFactory(&m_online, nullptr).CreateNumericParameter(id, L"value", EUInt8);
        for (std::int32_t id = 0; id < kOfflineSize; ++id)
            CParameterFactory(&m_offline, nullptr).CreateNumericParameter(id, L"value", EUInt8);
        // With the flag set, a change of offline parameter 0 throws. That makes a well-formed
        // document fail while its values are being applied, which a bad document could not do.
        m_offline.GetPrimitiveParameter(0)->AddEvaluation(
            std::make_unique<FailingEvaluation>(m_failRelation));
        SetBytes(m_online, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17});
        SetBytes(m_offline, {0x01, 0xAB, 0x02, 0x03});
        m_parameters.AddMemory(&m_offline, 1);
        m_parameters.AddMemory(&m_online, 2);
    }

    // Writes straight to the data set, one byte for each id, without an edit session. Ids beyond
    // the given bytes keep their values.
    static void SetBytes(CVirtualMemory& dataSet, const Bytes& bytes) {
        for (std::size_t id = 0; id < bytes.size(); ++id)
            dataSet.WriteValue(static_cast<std::int32_t>(id), Bytes{bytes[id]});
    }
    // Returns a copy, so a snapshot stays as it was when the data set changes later. With edit
    // set, it reads the bytes of the open edit session instead of the committed ones. The data set
    // must have a buffer.
    static Bytes BytesOf(CVirtualMemory& dataSet, bool edit = false) {
        const CBinaryBuffer* buffer = dataSet.GetBuffer(edit);
        return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength());
    }
    // A committed edit that changes a value marks the offline data set modified.
    void ModifyOffline() {
        // The assertion at the end makes sure a test really starts from a modified state;
        // otherwise a later check that a load cleared it would prove nothing.
        m_offline.BeginEdit();
        m_offline.GetPrimitiveParameter(3)->GetValueWrapper()->SetUInt8(0x77);
        m_offline.CommitEdit();
        ASSERT_TRUE(m_service.IsDirty());
    }
    static std::wstring Document(std::optional<std::wstring> version, const std::wstring& online,
                                 const std::wstring& offline) {
        // No version leaves the attribute out altogether, while an empty text still writes an
        // empty attribute. Both cases are tested, so they must stay distinct.
        const std::wstring attribute = version ? L" version='" + *version + L"'" : L"";
        return L"<?xml version='1.0'?><DeviceModel" + attribute + L"><OnlineData>" + online +
               L"</OnlineData><OfflineData>" + offline + L"</OfflineData><AdditionalData/></DeviceModel>";
    }
    // Compared with the complete list of errors, this also demands that a failure is logged once
    // and not repeated at another level.
    static std::vector<test::LogRecord> OneError(const std::wstring& title) {
        return {{LogLevel::Error, title, L""}};
    }
    // Forgets the reports so far.
    void StartCase() {
        // The log can be emptied, but for the notification only the count so far is remembered;
        // Signals() then skips that many messages.
        m_seenSignals = m_notification.Errors().size();
        m_services.logger.records.clear();
    }
    // The frame's error messages since the case started.
    std::vector<std::wstring> Signals() const {
        const std::vector<std::wstring> all = m_notification.Errors();
        return {all.begin() + static_cast<std::ptrdiff_t>(m_seenSignals), all.end()};
    }
    // The error records in the log since the case started.
    std::vector<test::LogRecord> Errors() const {
        std::vector<test::LogRecord> errors;
        for (const test::LogRecord& record : m_services.logger.records)
            if (record.level == LogLevel::Error)
                errors.push_back(record);
        return errors;
    }

    // The evaluation inside the offline data set refers to this flag, so it is declared before the
    // data set and outlives it. The services and the notification precede their users for the same
    // reason.
    bool m_failRelation = false;
    std::size_t m_seenSignals = 0;
    test::TestCommonServices m_services;
    test::RecordingNotification m_notification;
    CVirtualMemory m_offline{nullptr, &m_services, L"OfflineParameters", false};
    CVirtualMemory m_online{nullptr, &m_services, L"OnlineParameters", true};
    CParameters m_parameters;
    CPersistenceService m_service{&m_services, &m_parameters, &m_notification};
};

TEST_F(PersistenceServiceTest, SavedDocumentLoadsBackIntoBothDataSets) {
    EXPECT_EQ(m_service.GetPersistence(), static_cast<IPersistence*>(&m_service));
    const std::wstring saved = m_service.WriteToXML();
    const XmlDocument document = GetXMLLoader().LoadFromString(saved, false, GetNullNamespaceManager());
    EXPECT_EQ(document.DocumentElement().GetAttribute(L"version"), L"1");
    EXPECT_EQ(document.SelectSingleNode(L"/DeviceModel/OnlineData").Text(), L"1011121314151617");
    EXPECT_EQ(document.SelectSingleNode(L"/DeviceModel/OfflineData").Text(), L"01AB0203");
    EXPECT_FALSE(document.SelectSingleNode(L"/DeviceModel/AdditionalData").HasChildNodes());
    EXPECT_NE(saved.find(L"<?xml version=\"1.0\""), std::wstring::npos) << saved;

    const Bytes online = BytesOf(m_online);
    const Bytes offline = BytesOf(m_offline);
    // Both sets are changed before loading, so equal bytes afterwards can only come from the
    // document.
    SetBytes(m_online, {0, 0, 0, 0, 0, 0, 0, 0});
    ModifyOffline();
    m_service.ReadFromXML(saved);
    EXPECT_EQ(BytesOf(m_online), online);
    EXPECT_EQ(BytesOf(m_offline), offline);
    EXPECT_EQ(m_offline.GetPrimitiveParameter(1)->GetValueWrapper()->GetUInt8(), 0xAB);
    EXPECT_FALSE(m_service.IsDirty()) << "a load is the saved state";
    EXPECT_TRUE(Signals().empty());
    EXPECT_TRUE(Errors().empty());

    // Hexadecimal digits of either case load.
    m_service.ReadFromXML(Document(L"1", L"0a0B0c0D0e0F1011", L"aAbBcCdD"));
    EXPECT_EQ(BytesOf(m_online), (Bytes{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11}));
    EXPECT_EQ(BytesOf(m_offline), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST_F(PersistenceServiceTest, LoadDuringAnEditSessionCommitsItAndLeavesTheDataSetUnmodified) {
    ModifyOffline();
    // An edit is left open with 0x55 in parameter 2. The load must win over it: the buffer and the
    // parameter both show 0x0C, the third byte of the document, and nothing remains modified.
    m_offline.BeginEdit();
    m_offline.GetPrimitiveParameter(2)->GetValueWrapper()->SetUInt8(0x55);
    m_service.ReadFromXML(Document(L"1", L"", L"0A0B0C0D"));
    EXPECT_EQ(BytesOf(m_offline), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(m_offline.GetPrimitiveParameter(2)->GetValueWrapper()->GetUInt8(), 0x0C);
    EXPECT_FALSE(m_service.IsDirty());

    ModifyOffline();
    m_service.ResetDirty();
    EXPECT_FALSE(m_service.IsDirty());
}

// A version that is a number but not 1 is a mismatch; a text that is not a plain 32-bit number is
// a loading error. Leading zeros do not matter, so 01 loads. 4294967295 is the largest unsigned
// 32-bit value and still a mismatch, while 4294967297 is 2^32 + 1, which would wrap round to 1 and
// load if the overflow went unnoticed.
TEST_F(PersistenceServiceTest, OnlyTheVersionNumberOneLoads) {
    enum Outcome { Loads, VersionMismatch, LoadingError };
    const struct {
        std::optional<std::wstring> version;
        Outcome outcome;
    } cases[] = {
        {L"1", Loads},
        {L"01", Loads},
        {L"0", VersionMismatch},
        {L"2", VersionMismatch},
        {L"4294967295", VersionMismatch},
        {L"1.0", LoadingError},
        {L"-1", LoadingError},
        {L"1a", LoadingError},
        {L"+1", LoadingError},
        {L" 1", LoadingError},
        {L"", LoadingError},
        {std::nullopt, LoadingError},
        {L"4294967297", LoadingError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or(L"(none)"));
        SetBytes(m_online, {1, 2, 3, 4, 5, 6, 7, 8});
        // The offline set is modified before each case, so the check can tell a load, which clears
        // the state, from a refusal, which must keep it.
        ModifyOffline();
        StartCase();
        const Bytes online = BytesOf(m_online);
        const Bytes offline = BytesOf(m_offline);

        // The documents carry valid data that differs from both sets, so the version alone decides
        // whether the bytes change.
        const CBaseException error = test::CaughtFrom(
            [&] { m_service.ReadFromXML(Document(c.version, L"FFFFFFFFFFFFFFFF", L"EEEEEEEE")); });

        EXPECT_EQ(error.HasError(), c.outcome != Loads);
        if (c.outcome == Loads) {
            EXPECT_EQ(BytesOf(m_online), Bytes(8, 0xFF));
            EXPECT_EQ(BytesOf(m_offline), Bytes(4, 0xEE));
            EXPECT_FALSE(m_service.IsDirty());
            continue;
        }
        EXPECT_EQ(BytesOf(m_online), online);
        EXPECT_EQ(BytesOf(m_offline), offline);
        EXPECT_TRUE(m_service.IsDirty());
        const bool mismatch = c.outcome == VersionMismatch;
        // The user gets a short translated text, the log a fixed English one, and both must name
        // the same kind of failure.
        EXPECT_EQ(Signals(), std::vector<std::wstring>{mismatch ? kMismatchText : kLoadFailedText});
        EXPECT_EQ(Errors(), OneError(mismatch ? kMismatch : kLoadFailed));
    }
}

// The order of checks matters here. In the cases with good online data and a bad offline part, the
// online bytes must not be applied before the offline text has been decoded too. The signed pair
// +1 is listed because a general number parser would accept it as a hexadecimal value.
TEST_F(PersistenceServiceTest, HostileDocumentsChangeNothing) {
    const std::wstring good = L"0102030405060708";
    const struct {
        const char* name;
        std::wstring document;
    } cases[] = {
        {"not XML", L"<DeviceModel version='1'><OnlineData>"},
        {"empty text", L""},
        {"other root, no version", L"<Other><OnlineData/><OfflineData/></Other>"},
        {"bad online hex", Document(L"1", L"01020304050607G8", L"01020304")},
        {"signed hex pair", Document(L"1", L"+102030405060708", L"01020304")},
        {"odd online length", Document(L"1", L"ABC", L"01020304")},
        {"bad offline after good online", Document(L"1", good, L"0102030X")},
        {"missing offline data",
         L"<DeviceModel version='1'><OnlineData>" + good + L"</OnlineData><AdditionalData/></DeviceModel>"},
        {"missing online data",
         L"<DeviceModel version='1'><OfflineData>01020304</OfflineData><AdditionalData/></DeviceModel>"},
        {"bad offline after long online", Document(L"1", good + L"09", L"0102030X")},
    };
    // Once is enough for all cases: a refused document changes nothing, so each case starts from
    // the same bytes and the same modified state, and any leftover would fail the next one.
    ModifyOffline();
    const Bytes online = BytesOf(m_online);
    const Bytes offline = BytesOf(m_offline);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();

        const CBaseException error = test::CaughtFrom([&] { m_service.ReadFromXML(c.document); });

        EXPECT_TRUE(error.HasError());
        EXPECT_EQ(BytesOf(m_online), online);
        EXPECT_EQ(BytesOf(m_offline), offline);
        EXPECT_TRUE(m_service.IsDirty());
        EXPECT_EQ(Signals(), std::vector<std::wstring>{kLoadFailedText});
        EXPECT_EQ(Errors(), OneError(kLoadFailed));
        // Padding must not be reported for data that is then refused, such as the odd-length ABC,
        // which is also shorter than the data set.
        EXPECT_EQ(m_services.logger.Count(LogLevel::Warning, kPadded), 0u);
    }
}

TEST_F(PersistenceServiceTest, FailureWhileApplyingPutsBothDataSetsBack) {
    TextItem refusing(L"", true);
    const struct {
        const char* name;
        bool failRelation;
        IPersistentItem* item;
    } cases[] = {{"offline relation fails", true, nullptr}, {"additional item refuses", false, &refusing}};
    // Builds three states that a failed load has to give back: the committed bytes with 0x77 in
    // parameter 3, the modified mark, and an open edit with 0x66 in parameter 2.
    ModifyOffline();
    m_offline.BeginEdit();
    m_offline.GetPrimitiveParameter(2)->GetValueWrapper()->SetUInt8(0x66);
    const Bytes online = BytesOf(m_online);
    const Bytes offline = BytesOf(m_offline);
    const Bytes edit = BytesOf(m_offline, true);
    // If the edit equalled the committed bytes, the check below could not tell whether the two
    // buffers had been mixed up.
    ASSERT_NE(edit, offline);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_failRelation = c.failRelation;
        // A service of its own for each case keeps the refusing item out of the first one, while
        // the data sets are shared, so an incomplete restore would carry over.
        CPersistenceService service(&m_services, &m_parameters, &m_notification);
        service.AddAdditionalData(c.item, L"Tag");
        // All of this document is well-formed, so decoding succeeds and the failure comes only
        // from the relation or the item. The Tag element is what gives the item something to read.
        const std::wstring document = L"<DeviceModel version='1'><OnlineData>FFFFFFFFFFFFFFFF</OnlineData>"
                                      L"<OfflineData>EEEEEEEE</OfflineData><AdditionalData><Tag Tag='t'/>"
                                      L"</AdditionalData></DeviceModel>";

        EXPECT_TRUE(test::CaughtFrom([&] { service.ReadFromXML(document); }).HasError());
        EXPECT_EQ(BytesOf(m_online), online);
        EXPECT_EQ(BytesOf(m_offline), offline);
        EXPECT_EQ(BytesOf(m_offline, true), edit) << "the open edit keeps its own bytes";
        EXPECT_TRUE(service.IsDirty());
    }
}

// A value that its parameter refuses (a device's answer the online data set
// mirrors, or one an older version stored) loads as stored, in either data
// set and whatever the other holds; it stays refused, so that it is shown as
// such, and a save writes it back unchanged.
TEST_F(PersistenceServiceTest, ARefusedValueLoadsAsStoredAndSavesBackUnchanged) {
    // Parameter 3 now accepts 0 to 0x20 in both sets, so the fourth byte of each document decides:
    // 03 and 13 are accepted, while 30, 31, 40, 41, 42 and FF are refused.
    for (CVirtualMemory* dataSet : {&m_online, &m_offline})
        dynamic_cast<CNumericParameter&>(*dataSet->GetPrimitiveParameter(3)).AddRange(0, 0x20);
    const struct {
        const char* name;
        const wchar_t* online;
        const wchar_t* offline;
    } cases[] = {
        {"held before in one data set", L"1011123014151617", L"01AB0203"},
        {"new in the online data set alone", L"1011123114151617", L"01AB0203"},
        {"new in the offline data set alone", L"1011121314151617", L"01AB02FF"},
        {"refused alike by both", L"1011124014151617", L"01AB0240"},
        {"refused differently by both", L"1011124114151617", L"01AB0242"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Every case starts with the refused 0x30 already in the online set and an accepted 0x03
        // in the offline one. The first case therefore loads a value that was held before, the
        // others bring in new ones.
        SetBytes(m_online, {0x10, 0x11, 0x12, 0x30, 0x14, 0x15, 0x16, 0x17});
        SetBytes(m_offline, {0x01, 0xAB, 0x02, 0x03});
        StartCase();
        const std::wstring document = Document(L"1", each.online, each.offline);

        EXPECT_NO_THROW(m_service.ReadFromXML(document));

        EXPECT_TRUE(Errors().empty());
        EXPECT_TRUE(Signals().empty());
        const XmlDocument saved =
            GetXMLLoader().LoadFromString(m_service.WriteToXML(), false, GetNullNamespaceManager());
        // Comparing the saved text shows that a refused value is neither clamped to the range nor
        // replaced by the earlier one.
        EXPECT_EQ(saved.SelectSingleNode(L"//OnlineData").Text(), each.online);
        EXPECT_EQ(saved.SelectSingleNode(L"//OfflineData").Text(), each.offline);
        for (CVirtualMemory* dataSet : {&m_online, &m_offline}) {
            std::wstring reason;
            // The expectation follows from the loaded byte: 0x13 is within the range, so it is
            // valid with no reason given; 0x31 is above 0x20, so it is invalid and a reason must
            // be filled in.
            const bool taken = dataSet->GetPrimitiveParameter(3)->GetValueWrapper()->GetUInt8() <= 0x20;
            EXPECT_EQ(dataSet->GetPrimitiveParameter(3)->IsStoredValueValid(reason), taken);
            EXPECT_EQ(reason.empty(), taken) << reason;
        }
    }
}

TEST_F(PersistenceServiceTest, ShortDataIsPaddedWithZerosToTheDataSetsSize) {
    m_service.ReadFromXML(Document(L"1", L"AABB", L""));
    // Two bytes were given for eight parameters, so six zeros follow; none of the earlier 0x12 to
    // 0x17 may survive.
    EXPECT_EQ(BytesOf(m_online), (Bytes{0xAA, 0xBB, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(BytesOf(m_offline), Bytes(kOfflineSize, 0));
    // Each set that was filled up logs its own warning, and the user is not bothered with a
    // message.
    EXPECT_EQ(m_services.logger.Count(LogLevel::Warning, kPadded), 2u);
    EXPECT_TRUE(Signals().empty());

    // A later write must not bring back bytes from before the load.
    m_online.WriteValue(6, Bytes{0x99});
    EXPECT_EQ(BytesOf(m_online), (Bytes{0xAA, 0xBB, 0, 0, 0, 0, 0x99, 0}));
    EXPECT_EQ(m_online.GetPrimitiveParameter(7)->GetValueWrapper()->GetUInt8(), 0);
}

// A later version with more parameters stores more bytes than this one's
// parameters need: they load as stored, the known values read from their
// places, and a save gives every byte back, also after a value was written.
TEST_F(PersistenceServiceTest, LongerDataLoadsAsStoredAndSavesBackUnchanged) {
    // The saved text is listed apart from the loaded one because short data comes back padded: 01
    // is saved as eight bytes, while the six offline bytes in the same case come back as they
    // were.
    const struct {
        const char* name;
        const wchar_t* online;
        const wchar_t* offline;
        const wchar_t* savedOnline;
        const wchar_t* savedOffline;
    } cases[] = {
        {"longer online", L"101112131415161709FF", L"01AB0203", L"101112131415161709FF", L"01AB0203"},
        {"longer offline", L"1011121314151617", L"01AB020304", L"1011121314151617", L"01AB020304"},
        {"longer offline after short online", L"01", L"01AB02030405", L"0100000000000000", L"01AB02030405"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ModifyOffline();
        StartCase();

        EXPECT_NO_THROW(m_service.ReadFromXML(Document(L"1", each.online, each.offline)));

        EXPECT_TRUE(Errors().empty());
        EXPECT_TRUE(Signals().empty());
        EXPECT_FALSE(m_service.IsDirty());
        // Parameter 1 still reads from the second byte, whatever follows the known values.
        EXPECT_EQ(m_offline.GetPrimitiveParameter(1)->GetValueWrapper()->GetUInt8(), 0xAB);
        const XmlDocument saved =
            GetXMLLoader().LoadFromString(m_service.WriteToXML(), false, GetNullNamespaceManager());
        EXPECT_EQ(saved.SelectSingleNode(L"//OnlineData").Text(), each.savedOnline);
        EXPECT_EQ(saved.SelectSingleNode(L"//OfflineData").Text(), each.savedOffline);
    }

    // An edit of a known value keeps the bytes beyond it.
    m_offline.BeginEdit();
    m_offline.GetPrimitiveParameter(3)->GetValueWrapper()->SetUInt8(0x77);
    m_offline.CommitEdit();
    const XmlDocument edited =
        GetXMLLoader().LoadFromString(m_service.WriteToXML(), false, GetNullNamespaceManager());
    EXPECT_EQ(edited.SelectSingleNode(L"//OfflineData").Text(), L"01AB02770405");
}

TEST_F(PersistenceServiceTest, DataSetWithoutBufferGivesAnEmptyElement) {
    // Without a buffer the save still succeeds. Loading accepts an empty element for such a set,
    // but even a single byte fails, as there is nowhere to put it.
    m_online.SetBuffer(nullptr);
    const XmlDocument document =
        GetXMLLoader().LoadFromString(m_service.WriteToXML(), false, GetNullNamespaceManager());
    EXPECT_EQ(document.SelectSingleNode(L"//OnlineData").Text(), L"");
    EXPECT_EQ(document.SelectSingleNode(L"//OfflineData").Text(), L"01AB0203");
    m_service.ReadFromXML(Document(L"1", L"", L"05060708"));
    EXPECT_EQ(BytesOf(m_offline), (Bytes{5, 6, 7, 8}));
    EXPECT_TRUE(test::CaughtFrom([&] { m_service.ReadFromXML(Document(L"1", L"00", L"")); }).HasError());
}

TEST_F(PersistenceServiceTest, AdditionalDataIsSavedByNameAndLoadedBack) {
    TextItem tag(L"PT-101");
    TextItem other(L"later");
    // The text holds the characters XML reserves, so it comes back equal only if it is escaped on
    // saving and unescaped on loading.
    TextItem first(L"a&b'\"<c>");
    m_service.AddAdditionalData(&tag, L"Tag");
    // A name that is already registered keeps its first item, and this call changes nothing. Names
    // are also case-sensitive, as the lookup of tag shows.
    m_service.AddAdditionalData(&other, L"Tag");
    m_service.AddAdditionalData(&first, L"Alpha");
    m_service.AddAdditionalData(nullptr, L"Empty");
    EXPECT_EQ(m_service.GetAdditionalData(L"Tag"), &tag);
    EXPECT_EQ(m_service.GetAdditionalData(L"tag"), nullptr);
    EXPECT_EQ(m_service.GetAdditionalData(L"Never"), nullptr);

    const std::wstring saved = m_service.WriteToXML();
    const XmlDocument document = GetXMLLoader().LoadFromString(saved, false, GetNullNamespaceManager());
    const XmlNodeList items = document.SelectNodes(L"/DeviceModel/AdditionalData/*");
    // Four registrations give two elements: the repeated name and the null item add none. Alpha
    // comes before Tag although it was registered later, so the order follows the names.
    ASSERT_EQ(items.Length(), 2u);
    EXPECT_EQ(items.Item(0).Name(), L"Alpha");
    EXPECT_EQ(items.Item(0).GetAttribute(L"Alpha"), first.text);
    EXPECT_EQ(items.Item(1).Name(), L"Tag");
    EXPECT_EQ(items.Item(1).GetAttribute(L"Tag"), L"PT-101");

    // Both texts are overwritten first, so the old values can only come from the saved document.
    tag.text = first.text = L"changed";
    m_service.ReadFromXML(saved);
    EXPECT_EQ(tag.text, L"PT-101");
    EXPECT_EQ(first.text, L"a&b'\"<c>");
}

TEST_F(PersistenceServiceTest, FailedSaveReachesTheCallerInsteadOfAnEmptyDocument) {
    TextItem refusing(L"", true);
    // This collection has no data set under id 2, so the save fails for lack of the online data;
    // the other service fails because its item throws.
    CParameters withoutOnline;
    withoutOnline.AddMemory(&m_offline, 1);
    CPersistenceService missingDataSet(&m_services, &withoutOnline, &m_notification);
    CPersistenceService refusedItem(&m_services, &m_parameters, &m_notification);
    refusedItem.AddAdditionalData(&refusing, L"Tag");
    for (CPersistenceService* service : {&missingDataSet, &refusedItem}) {
        StartCase();
        // The assignment happens only if the call returns. An unchanged text therefore proves that
        // the failure arrived as an exception and not as an empty document that a caller might
        // store.
        std::wstring saved = L"untouched";
        EXPECT_TRUE(test::CaughtFrom([&] { saved = service->WriteToXML(); }).HasError());
        EXPECT_EQ(saved, L"untouched");
        EXPECT_EQ(Signals(), std::vector<std::wstring>{L"Saving failed"});
        EXPECT_EQ(Errors(), OneError(L"Error during saving Device Model data."));
    }
}

TEST_F(PersistenceServiceTest, SaveAndLoadTakeTheDataSetLockAgainstWriters) {
    // The writer keeps the first two online values equal under the lock, as
    // the device replies do; every saved document must show them equal.
    SetBytes(m_online, Bytes(kOnlineSize, 0));
    // The thread object is declared after the data it uses and stops and joins in its destructor,
    // so the writer also ends properly when an assertion leaves the test early. The byte counter
    // wraps from 255 to 0 and does not end the loop.
    std::jthread writer([this](const std::stop_token& stop) {
        for (BYTE value = 0; !stop.stop_requested(); ++value) {
            // Both writes happen under one hold of the lock. Taking it separately for each would
            // let a save come in between and see two different values.
            CAutoLock lock(m_parameters.GetCriticalSection());
            m_online.WriteValue(0, Bytes{value});
            m_online.WriteValue(1, Bytes{value});
        }
    });
    for (int round = 0; round < 200; ++round) {
        const std::wstring saved = m_service.WriteToXML();
        const XmlDocument document = GetXMLLoader().LoadFromString(saved, false, GetNullNamespaceManager());
        const std::wstring online = document.SelectSingleNode(L"//OnlineData").Text();
        // Each byte takes two digits, so the first two pairs are compared: 2A2A passes, 2B2A would
        // mean the save read the buffer between the two writes.
        ASSERT_EQ(online.substr(0, 2), online.substr(2, 2)) << online;
        // Loading writes the older pair back while the writer is running. If it did so without the
        // lock, the two values could mix and a later round would find them unequal.
        m_service.ReadFromXML(saved);
    }
}

} // namespace
