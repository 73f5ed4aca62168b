// Message boxes shown through the frame, and the flag guard.
#include "framework/foundation/UserDialog.h"

#include "fixtures/DocumentText.h"
#include "framework/FrameworkDoubles.h"
#include "framework/LogCapture.h"
#include "framework/foundation/AutoFlag.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

namespace {

TEST(UserDialog, SendsTheMessageAndReturnsThePressedButton) {
    test::RecordingContainerServices container;
    CUserDialog dialog(&container);
    struct Case {
        const wchar_t* answer;
        std::int32_t result;
    };
    const Case cases[] = {
        {L"<FDT><UserMessageAnswer resultMessage='buttonOk'/></FDT>", 4},
        {L"<FDT><UserMessageAnswer resultMessage='buttonCancel'/></FDT>", 5},
        {L"<FDT><UserMessageAnswer resultMessage='buttonNo'/></FDT>", 7},
        {L"<FDT><UserMessageAnswer resultMessage='nobutton'/></FDT>", 0},
        {L"<FDT><UserMessageAnswer resultMessage='ButtonOk'/></FDT>", 0},
        {L"<FDT><UserMessageAnswer/></FDT>", 0},
        {L"", 0},
    };
    for (const Case& c : cases) {
        container.m_answer = c.answer;
        EXPECT_EQ(dialog.ShowDialog(2, L"Title <&>", L"Text 'quoted' & \"more\"", 2, 4), c.result)
            << c.answer;
    }
    const std::wstring& sent = container.m_messages.front();
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageType"), L"messageQuestion");
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageButtons"), L"buttonsOkCancel");
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageDefault"), L"buttonCancel");
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@title"), L"Title <&>");
    EXPECT_EQ(fixtures::TextAt(sent, L"//TextLine/@*"), L"Text 'quoted' & \"more\"");
}

TEST(UserDialog, CodesOutsideTheTablesAndAMissingFrameAreHandled) {
    test::RecordingContainerServices container;
    CUserDialog dialog(&container);
    dialog.ShowDialog(9, L"", L"", 9, 9);
    const std::wstring& sent = container.m_messages.front();
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageType"), L"messageInformation");
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageButtons"), L"buttonsOk");
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageDefault"), L"");

    EXPECT_EQ(CUserDialog(nullptr).ShowDialog(3, L"t", L"m", 1, 3), CUserDialog::kAnswerNone);
}

TEST(AutoFlag, SetsForTheScopeAndAnInnerGuardClearsForTheOuterToo) {
    bool flag = false;
    {
        CAutoFlag outer(flag);
        EXPECT_TRUE(flag);
        {
            CAutoFlag inner(flag);
            EXPECT_TRUE(flag);
        }
        EXPECT_FALSE(flag);
    }
    EXPECT_FALSE(flag);
    try {
        CAutoFlag guard(flag);
        throw 1;
    } catch (int) {
        EXPECT_FALSE(flag);
    }
}

} // namespace
