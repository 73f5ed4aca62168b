/*
 * Covers the date parameter, which keeps a date in three bytes: day, month and year minus 1900.
 * Every test gets a fresh parameter with an evaluation attached that counts changes. Texts are
 * checked in full before any part is stored, and a part is written and announced only if it
 * differs from the stored one. The part setters of the value wrapper enforce the same ranges but
 * throw instead of returning an error text.
 */
#include "DeviceModel/parameters/DateParameter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "DeviceModel/ParameterTestDoubles.h"
#include "framework/foundation/LanguageSupport.h"

namespace {

// The language support is emptied in SetUp, so a message key comes back as itself behind the ##
// prefix set there.
constexpr wchar_t kInvalidDate[] = L"##DATEPARAMETER_INVALID_DATE_FORMAT";

class DateParameterTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
        auto parameter = std::make_unique<CDateParameter>(&m_dataSet, 7, L"date");
        // Taken before ownership moves to the data set; the pointer stays usable as long as the
        // set keeps the parameter.
        m_date = parameter.get();
        m_dataSet.AddParameter(std::move(parameter), 7);
        m_date->AddEvaluation(std::make_unique<test::CountingEvaluation>(m_changes, m_received));
    }

    std::vector<BYTE> StoredBytes() {
        const BYTE* value = m_date->GetRawValue();
        return {value, value + m_date->GetValueSize()};
    }

    CVirtualMemory m_dataSet{nullptr, nullptr, L"OfflineParameters", false};
    CDateParameter* m_date = nullptr;
    int m_changes = 0;
    int m_received = 0;
};

TEST_F(DateParameterTest, StoresDayMonthAndYearSince1900) {
    EXPECT_EQ(EDate, m_date->GetValueType());
    EXPECT_EQ(EUInt32, m_date->GetValueWrapper()->GetTypeCode());
    // Three zero bytes show as year 1900, month 0 and day 0, a date that cannot be entered as
    // text.
    EXPECT_EQ(L"1900-00-00", m_date->GetEngineeringValue());
    m_date->ApplyDefaultValue();
    EXPECT_EQ(L"2000-01-01", m_date->GetEngineeringValue());
    // Day 1, month 1 and 2000 - 1900 = 100.
    EXPECT_EQ((std::vector<BYTE>{1, 1, 100}), StoredBytes());
}

TEST_F(DateParameterTest, TextsAreCheckedAsAWholeBeforeAnythingIsStored) {
    struct Case {
        const wchar_t* text;
        bool accepted;
        const wchar_t* shown;
    };
    // The rows build on each other: each refused one must still show 2009-05-10 from the last
    // accepted row. Years run from 1901 to 2155, an offset of 1 to 255. Blanks before a part and
    // text after the day are tolerated, but a fifth year digit is not.
    const Case cases[] = {
        {L"2009-3-7", true, L"2009-03-07"},
        {L"2009-02-31", true, L"2009-02-31"}, // parts are not checked against each other
        {L" 2010- 4- 8 and more", true, L"2010-04-08"},
        {L"1901-12-31", true, L"1901-12-31"},
        {L"2155-01-01", true, L"2155-01-01"},
        {L"2009-05-10", true, L"2009-05-10"},
        {L"2156-01-01", false, L"2009-05-10"},
        {L"1900-01-01", false, L"2009-05-10"},
        {L"2009-13-01", false, L"2009-05-10"},
        {L"2009-01-32", false, L"2009-05-10"},
        {L"2009-13-15", false, L"2009-05-10"}, // the valid day is not stored either
        {L"2009-00-15", false, L"2009-05-10"},
        {L"2009/01/01", false, L"2009-05-10"},
        {L"2009-01", false, L"2009-05-10"},
        {L"", false, L"2009-05-10"},
        {L"20091-01-01", false, L"2009-05-10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << c.text);
        std::wstring error;
        EXPECT_EQ(c.accepted, m_date->SetFromEngineeringValue(c.text, error));
        EXPECT_EQ(c.accepted ? L"" : kInvalidDate, error);
        EXPECT_EQ(c.shown, m_date->GetEngineeringValue());
    }
}

TEST_F(DateParameterTest, OnlyChangedPartsAreWrittenAndAnnounced) {
    m_date->ApplyDefaultValue();
    // Day, month and year each change from their zero start, which makes three announcements.
    EXPECT_EQ(3, m_changes);
    std::wstring error;
    ASSERT_TRUE(m_date->SetFromEngineeringValue(L"2000-01-02", error));
    EXPECT_EQ(4, m_changes);
    ASSERT_TRUE(m_date->SetFromEngineeringValue(L"2000-01-02", error));
    EXPECT_EQ(4, m_changes);
    std::wstring refused;
    // Year 2001 is valid and new, but the bad day refuses the text before the year is stored, so
    // the count stays at 4.
    EXPECT_FALSE(m_date->SetFromEngineeringValue(L"2001-01-32", refused));
    EXPECT_EQ(4, m_changes);
}

TEST_F(DateParameterTest, PartSettersRefuseOutOfRangeParts) {
    auto& wrapper = *m_date->GetValueWrapper();
    EXPECT_THROW(wrapper.SetDay(0), std::range_error);
    EXPECT_THROW(wrapper.SetDay(32), std::range_error);
    EXPECT_THROW(wrapper.SetMonth(13), std::range_error);
    EXPECT_THROW(wrapper.SetYear(1900), std::range_error);
    EXPECT_THROW(wrapper.SetYear(2156), std::range_error);
    // Each refused setter left its byte alone.
    EXPECT_EQ((std::vector<BYTE>{0, 0, 0}), StoredBytes());
    wrapper.SetYear(2155);
    wrapper.SetMonth(12);
    wrapper.SetDay(31);
    // 2155 - 1900 = 255 fills the year byte, which is where the upper limit comes from.
    EXPECT_EQ((std::vector<BYTE>{31, 12, 255}), StoredBytes());
    EXPECT_EQ(2155, wrapper.GetYear());
    EXPECT_EQ(12, wrapper.GetMonth());
    EXPECT_EQ(31, wrapper.GetDay());
}

} // namespace
