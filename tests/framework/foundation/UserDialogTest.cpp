// Message boxes shown through the frame, and the flag guard.
#include "framework/foundation/UserDialog.h"

#include "fixtures/DocumentText.h"
#include "framework/CaughtException.h"
#include "framework/FrameworkDoubles.h"
#include "framework/InstalledSchemas.h"
#include "framework/LogCapture.h"
#include "framework/foundation/AutoFlag.h"
#include "framework/foundation/ErrorCodes.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

namespace {

// The recording container plays the frame: it hands out m_answer as the reply and keeps the sent
// messages in m_messages.
TEST(UserDialog, SendsTheMessageAndReturnsThePressedButton) {
    test::RecordingContainerServices container;
    CUserDialog dialog(&container);
    struct Case {
        const wchar_t* answer;
        std::int32_t result;
    };
    // The reply's button name decides the result, compared with case: 'buttonOk' gives 4,
    // 'ButtonOk' gives 0. An unknown name, a missing attribute and an empty reply also give 0.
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
        // Type 2, buttons 2 and default 4 must arrive as messageQuestion, buttonsOkCancel and
        // buttonCancel. The title and text hold markup characters and both kinds of quote, so they
        // read back unchanged only if they were escaped.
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

// Code 9 lies outside the type, button and default tables. The type falls back to
// messageInformation and the buttons to buttonsOk, while the default button reads as empty.
TEST(UserDialog, CodesOutsideTheTablesAndAMissingFrameAreHandled) {
    test::RecordingContainerServices container;
    CUserDialog dialog(&container);
    dialog.ShowDialog(9, L"", L"", 9, 9);
    const std::wstring& sent = container.m_messages.front();
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageType"), L"messageInformation");
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageButtons"), L"buttonsOk");
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageDefault"), L"");

    // Without a container this form does not throw but answers kAnswerNone, as if no button had
    // been pressed.
    EXPECT_EQ(CUserDialog(nullptr).ShowDialog(3, L"t", L"m", 1, 3), CUserDialog::kAnswerNone);
}

TEST(UserDialog, DefaultButtonsAndAnswersUseTheirOwnNumberings) {
    test::RecordingContainerServices container;
    CUserDialog dialog(&container);
    // The index is the code of the default button. The answer for the same button is one higher:
    // buttonAbort is 0 as default and 1 as answer, buttonNo 6 and 7.
    const wchar_t* const buttons[] = {L"buttonAbort",  L"buttonRetry", L"buttonIgnore", L"buttonOk",
                                      L"buttonCancel", L"buttonYes",   L"buttonNo"};
    for (std::int32_t code = 0; code < 7; ++code) {
        // The frame answers with the very button that was asked for as default, so one round
        // checks both numberings.
        container.m_answer =
            L"<FDT><UserMessageAnswer resultMessage='" + std::wstring(buttons[code]) + L"'/></FDT>";
        EXPECT_EQ(dialog.ShowDialog(2, L"t", L"m", 5, code), code + 1) << buttons[code];
        EXPECT_EQ(fixtures::TextAt(container.m_messages.back(), L"//FDTUserMessage/@messageDefault"),
                  buttons[code]);
    }
}

TEST(UserDialog, TheInformationFormSendsOkOnlyAndPassesFailuresOn) {
    test::RecordingContainerServices container;
    CUserDialog dialog(&container);
    // The three-argument form returns no button, and a reply that cannot be parsed must not make
    // it fail.
    container.m_answer = L"not even XML";
    dialog.ShowDialog(0, L"Title <&'\">", L"Done.");
    ASSERT_EQ(container.m_messages.size(), 1u);
    const std::wstring& sent = container.m_messages.front();
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageType"), L"messageExclamation");
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageButtons"), L"buttonsOk");
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@messageDefault"), L"buttonOk");
    EXPECT_EQ(fixtures::TextAt(sent, L"//FDTUserMessage/@title"), L"Title <&'\">");

    // A frame whose schema wants more than the message holds.
    const test::InstalledSchemas schemas{
        {L"x-schema:FDTUserMessageSchema.xml",
         L"<Schema name='FDTUserMessageSchema' xmlns='urn:schemas-microsoft-com:xml-data'>"
         L"<ElementType name='FDT' content='empty' model='closed'/></Schema>"}};
    // With this schema in force the message is refused before it is sent: the three-argument form
    // throws, the five-argument form answers kAnswerNone. The count therefore stays at the one
    // message sent earlier.
    EXPECT_EQ(test::CodeOf([&] { dialog.ShowDialog(1, L"t", L"m"); }), ErrorCode::kInvalidXmlFormat);
    EXPECT_EQ(dialog.ShowDialog(1, L"t", L"m", 1, 3), CUserDialog::kAnswerNone);
    EXPECT_EQ(container.m_messages.size(), 1u);
    // The three-argument form has no result that could report a missing container, so it throws.
    EXPECT_EQ(test::CodeOf([] { CUserDialog(nullptr).ShowDialog(1, L"t", L"m"); }),
              ErrorCode::kClassNotInitialized);
}

// The guard sets the flag to true and clears it to false at its end; it does not restore the value
// it found. After the inner scope the flag is false although the outer guard still lives.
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
    // Stack unwinding destroys the guard before the handler runs, so the flag is already cleared
    // there.
    try {
        CAutoFlag guard(flag);
        throw 1;
    } catch (int) {
        EXPECT_FALSE(flag);
    }
}

} // namespace
