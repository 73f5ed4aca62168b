/*
 * Checks how CUserInfo takes in a user document and answers questions about the user's level and
 * flags. The fixture installs the user information schema, and the tests feed documents through
 * LoadFromXML and read the outcome back through the getters. A load either replaces the whole
 * answer or throws and leaves the earlier one standing. That also holds before the first good
 * load, when the level reads 0 and the flag getters throw. One test loads and reads on two threads
 * at once.
 */
#include "framework/dtmdata/UserInfo.h"

#include "platform/system/TextConversion.h"

#include "framework/CaughtException.h"
#include "framework/InstalledSchemas.h"
#include "framework/UserInformationSchema.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
using test::CaughtFrom;
using test::CodeOf;

using test::UserDocument;
constexpr const wchar_t* kNamespace = test::kUserInformationNamespace;
constexpr const wchar_t* kSchema = test::kUserInformationSchema;

class UserInfoTest : public ::testing::Test {
protected:
    // Declared before m_user, so the schemas are in place before the user object is built and stay
    // until it is destroyed.
    const test::InstalledSchemas m_schemas{{kNamespace, kSchema}};
    CUserInfo m_user;
};

TEST_F(UserInfoTest, BeforeAnyDocumentTheLevelIsObserverAndTheFlagsFail) {
    EXPECT_EQ(m_user.GetUserLevel(), 0);
    const CBaseException administrator = CaughtFrom([&] { m_user.IsAdministrator(); });
    EXPECT_EQ(administrator.GetCode(), ErrorCode::kClassNotInitialized);
    EXPECT_TRUE(administrator.GetLocation().starts_with(L"CUserInfo::IsAdministrator ("));
    const CBaseException oem = CaughtFrom([&] { m_user.IsOEMService(); });
    EXPECT_EQ(oem.GetCode(), ErrorCode::kClassNotInitialized);
    EXPECT_TRUE(oem.GetLocation().starts_with(L"CUserInfo::IsOEMService ("));
}

TEST_F(UserInfoTest, LevelWordsAreExactAndFlagsAreTrueOnlyForOne) {
    // Attributes that are left out read like unknown words: level 0 and false. Since 0 is also the
    // level of 'observer', a misspelt level such as 'Maintenance' cannot be told from an observer.
    const struct {
        const wchar_t* attributes;
        std::int32_t level;
        bool administrator;
        bool oemService;
    } cases[] = {
        {L"userLevel='observer' administrator='1'", 0, true, false},
        {L"userLevel='operator' oemService='1'", 1, false, true},
        {L"userLevel='maintenance' administrator='1' oemService='1'", 2, true, true},
        {L"userLevel='planningEngineer' administrator='true' oemService='true'", 3, false, false},
        {L"userLevel='Maintenance' administrator='0' oemService='0'", 0, false, false},
        {L"userLevel='maintenance ' administrator='' oemService=''", 0, false, false},
        {L"administrator=' 1' oemService='01'", 0, false, false},
    };
    // One object takes all rows in turn, so each row also shows that nothing of the row before
    // lingers: row three sets both flags, and row four has to clear them.
    for (const auto& c : cases) {
        m_user.LoadFromXML(UserDocument(c.attributes));
        EXPECT_EQ(m_user.GetUserLevel(), c.level) << WideToUtf8(c.attributes);
        EXPECT_EQ(m_user.IsAdministrator(), c.administrator) << WideToUtf8(c.attributes);
        EXPECT_EQ(m_user.IsOEMService(), c.oemService) << WideToUtf8(c.attributes);
    }
}

TEST_F(UserInfoTest, ARefusedDocumentKeepsThePreviousAnswers) {
    // Level 2 with the flag set differs from the 'observer' in the refused documents, so a load
    // that took over part of one before failing would show.
    m_user.LoadFromXML(UserDocument(L"userLevel='maintenance' administrator='1'"));
    const std::wstring refused[] = {
        // Another namespace, or none.
        UserDocument(L"userLevel='observer'", L"x-schema:Other.xml"),
        L"<FDT><User userLevel='observer'/></FDT>",
        // Not valid against the schema.
        UserDocument(L"userLevel='observer' extra='1'"),
        L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><Unknown/></FDT>",
        // Not XML at all.
        L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><User userLevel='observer'/>",
        L"",
    };
    for (const std::wstring& text : refused) {
        const CBaseException error = CaughtFrom([&] { m_user.LoadFromXML(text); });
        EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidXmlFormat) << WideToUtf8(text);
        EXPECT_TRUE(error.GetLocation().starts_with(L"CUserInfo::LoadFromXML (")) << WideToUtf8(text);
        EXPECT_EQ(m_user.GetUserLevel(), 2) << WideToUtf8(text);
        EXPECT_TRUE(m_user.IsAdministrator()) << WideToUtf8(text);
    }

    // A later document replaces the answers at once.
    m_user.LoadFromXML(UserDocument(L"userLevel='operator'"));
    EXPECT_EQ(m_user.GetUserLevel(), 1);
    EXPECT_FALSE(m_user.IsAdministrator());
}

// The frame's Config replaces the user while the worker's printout reads it.
TEST_F(UserInfoTest, AConfigWhileAnotherThreadReadsGivesOneUserOrTheOther) {
    const std::wstring users[] = {UserDocument(L"userLevel='operator'"),
                                  UserDocument(L"userLevel='planningEngineer' administrator='1'")};
    // Has to come before the reader starts, because IsAdministrator throws as long as no document
    // is loaded.
    m_user.LoadFromXML(users[0]);
    std::atomic<bool> done = false;
    std::thread reader([&] {
        while (!done) {
            // Level 0 here would mean that the reader saw the object between two users. The flag
            // is read but not compared with the level, since a load may fall between the two
            // calls.
            const std::int32_t level = m_user.GetUserLevel();
            EXPECT_TRUE(level == 1 || level == 3) << level;
            m_user.IsAdministrator();
        }
    });
    for (int round = 0; round < 200; ++round)
        m_user.LoadFromXML(users[round % 2]);
    // Must be set before the join, or the reader would loop forever.
    done = true;
    reader.join();
}

TEST(UserInfo, ARefusedFirstDocumentLeavesNone) {
    const test::InstalledSchemas schemas{{kNamespace, kSchema}};
    CUserInfo user;
    EXPECT_EQ(CodeOf([&] { user.LoadFromXML(UserDocument(L"userLevel='operator'", L"urn:other")); }),
              ErrorCode::kInvalidXmlFormat);
    EXPECT_EQ(user.GetUserLevel(), 0);
    EXPECT_EQ(CodeOf([&] { user.IsAdministrator(); }), ErrorCode::kClassNotInitialized);
}
} // namespace
