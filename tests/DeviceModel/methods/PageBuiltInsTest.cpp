// The page built-ins: their MethodPage documents against the layout,
// ControlData and Response tables, embedded values, answer codes, and what
// each makes of the answer.
#include "DeviceModel/methods/MethodTestBench.h"

#include "DeviceModel/methods/MethodExceptions.h"
#include "DeviceModel/methods/MethodVariableVM.h"
#include "DeviceModel/methods/PageBuiltIns.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/parameters/TerminatedText.h"

#include <atomic>
#include <thread>

namespace {

using test::ScriptedUserInterface;
using test::TestMethod;

// Tests use it in two ways. Some construct a built-in directly over m_locals and look at its page
// or feed it an answer; others run a method body through RunPages, where the built-ins come from
// the method's library and variables are created in the run's own set, not in m_locals.
class PageBuiltIns : public test::MethodTestBench {
protected:
    void SetUp() override {
        test::MethodTestBench::SetUp();
        CParameterFactory factory(&m_locals, nullptr);
        // code_in gets a value and code_in_ascii is left unset, so that the expansion test sees
        // both a filled and an empty variable.
        factory.CreateNumericParameter(1, L"code_in", EInt16)->SetInt16(42);
        factory.CreateStringParameter(2, L"code_in_ascii", EAscii, 11);
        m_device.Primitive(test::kPressureValue).GetValueWrapper()->SetFloat(1.5f);
    }
    std::wstring Pressure() { return m_device.Primitive(test::kPressureValue).GetEngineeringValue(); }
    // The pages of one run of a body, answered by the steps.
    std::vector<std::wstring> RunPages(TestMethod::Body body, std::vector<ScriptedUserInterface::Step> steps,
                                       TestMethod** method = nullptr) {
        // The user interface keeps the pages of the whole test, so the count before the run marks
        // where this run's pages begin. With 3 earlier pages and 2 new ones, the result is those
        // at index 3 and 4.
        const std::size_t before = Pages().size();
        TestMethod& added = AddMethod(1, L"zero", std::move(body));
        // The steps must be in place before Run, which executes the body on this thread and
        // returns only once the pages have been answered. The empty caller leaves just the pages
        // the body itself shows, which the page counts in the tests rely on.
        m_ui.Script(std::move(steps));
        Run(added, L"");
        if (method)
            *method = &added;
        const auto pages = Pages();
        return {pages.begin() + static_cast<long>(before), pages.end()};
    }

    // Must stay ahead of m_locals, which holds on to its address from construction.
    CBinaryBuffer m_buffer;
    CMethodVariableVM m_locals{&m_buffer, nullptr, L"MethodLocalVariables"};
};

TEST_F(PageBuiltIns, EmbeddedValuesComeFromTheOnlineDataSetAndTheLocalVariables) {
    // A number in braces is an index into this list of ids, not an id: %{0} is the pressure here.
    // Any other name is looked up in the local variables.
    const CBuiltInEmbedVarBase expander(&m_environment, &m_locals, {test::kPressureValue});
    // A placeholder needs a percent sign and braces. Format characters between them are accepted,
    // as in %.2f{0}. In "100%%{0}" the first percent sign stays as text and the second opens the
    // placeholder. Braces without a percent sign, and a percent sign without braces, are left as
    // they are.
    const std::pair<const wchar_t*, std::wstring> cases[] = {
        {L"Value: %{0} bar", L"Value: " + Pressure() + L" bar"},
        {L"%.2f{0}", Pressure()},
        {L"100%%{0}", L"100%" + Pressure()},
        {L"code %{code_in}!", L"code 42!"},
        {L"ascii '%{code_in_ascii}'", L"ascii ''"},
        {L"{really} 50 % done", L"{really} 50 % done"},
        {L"no braces %", L"no braces %"},
        {L"%{0}%{0}", Pressure() + Pressure()},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expander.ExpandMessage(text), expected) << text;

    // Index 1 lies past the single id, "unknown" names no local variable, and empty braces name
    // nothing. Each refuses the whole message instead of leaving the placeholder in the text.
    for (const wchar_t* refused : {L"%{1}", L"%{unknown}", L"%{}"})
        EXPECT_THROW(expander.ExpandMessage(refused), invalid_message_exception) << refused;
    const CBuiltInEmbedVarBase withoutIds(&m_environment, &m_locals, {});
    EXPECT_THROW(withoutIds.ExpandMessage(L"%{0}"), invalid_message_exception);
    // A missing environment is told apart from a bad message by its error code, so the exception
    // is caught by its base class to read that code; EXPECT_THROW would check the type alone.
    const CBuiltInEmbedVarBase withoutEnvironment(nullptr, &m_locals, {test::kPressureValue});
    try {
        withoutEnvironment.ExpandMessage(L"%{0}");
        ADD_FAILURE() << "no exception";
    } catch (const CBaseException& error) {
        EXPECT_EQ(error.GetCode(), ErrorCode::kClassNotInitialized);
    }
}

TEST_F(PageBuiltIns, TheClickedValueGivesTheAnswerCodeExactly) {
    // The comparison is case-sensitive: "No" gives 3, while "no" matches nothing and gives 4, the
    // same as a response without the attribute.
    const std::pair<const wchar_t*, std::int32_t> cases[] = {
        {L" clicked='cancel'", 0}, {L" clicked='ok'", 1}, {L" clicked='yes'", 2},
        {L" clicked='No'", 3},     {L" clicked='no'", 4}, {L"", 4},
    };
    for (const auto& [attribute, code] : cases) {
        CBuiltInPutMessage page(L"zero_Label", &m_environment, &m_locals, L"text", {});
        page.ApplyResponse(std::wstring(L"<MethodPage><Response") + attribute + L"/></MethodPage>");
        EXPECT_EQ(page.GetAnswerCode(), code) << attribute;
    }
    // The answer is cut off before its closing tag. It must be refused as a whole: the page text
    // stays as it was, and the "ok" it contained does not become the answer code.
    CBuiltInPutMessage page(L"zero_Label", &m_environment, &m_locals, L"text", {});
    const std::wstring before = page.GetPageText();
    EXPECT_THROW(page.ApplyResponse(L"<MethodPage><Response clicked='ok'>"), CBaseException);
    EXPECT_EQ(page.GetPageText(), before);
    EXPECT_EQ(page.GetAnswerCode(), CBuiltInUIBase::kAnswerOther);
}

TEST_F(PageBuiltIns, MessagePagesShowTheTextWithTheirButtons) {
    // One leading line break is dropped from the message and the trailing one is kept, so with the
    // pressure at 1.5 the label is "Apply 1.50" followed by a line break. The caption loses the
    // blanks around "  Zero trim  ".
    CBuiltInAcknowledge acknowledge(L"zero_Label", &m_environment, &m_locals, L"\nApply %{0}\n", {21});
    const std::wstring page = acknowledge.GetPageText();
    EXPECT_EQ(At(page, L"//GenericView/@viewId"), L"1");
    EXPECT_EQ(At(page, L"//GenericView/@layoutManager"), L"SingleColumnLayout");
    EXPECT_EQ(At(page, L"//FdtCaptionControl/@label"), L"Zero trim");
    EXPECT_EQ(At(page, L"//FdtStaticTextControl/@tag"), L"static_control");
    EXPECT_EQ(At(page, L"//FdtStaticTextControl/OverwriteSize/@controlHeight"), L"100");
    EXPECT_EQ(At(page, L"//FdtButtonControl[@tag='ok']/@controlId"), L"3");
    EXPECT_EQ(At(page, L"//FdtButtonControl[@tag='cancel']/@label"), L"Cancel");
    EXPECT_EQ(At(page, L"//FdtButtonControl[@tag='cancel']/@groupType"), L"1");
    EXPECT_EQ(At(page, L"//ControlData/@label"), L"Apply " + Pressure() + L"\n");
    // The page already carries "ok" as its response before anybody has answered.
    EXPECT_EQ(At(page, L"//Response/@clicked"), L"ok");

    const std::wstring message =
        CBuiltInPutMessage(L"zero_Label", &m_environment, &m_locals, L"Done", {}).GetPageText();
    XmlDocument document;
    document.LoadXml(message);
    EXPECT_EQ(document.SelectNodes(L"//FdtButtonControl").Length(), 1u);
}

TEST_F(PageBuiltIns, ASelectionOffersTheNonEmptyChoicesAndReturnsTheChosenIndex) {
    // 99 is no valid index here, so a selection that never returned would show up as a wrong
    // value.
    std::uint32_t chosen = 99;
    const auto pages = RunPages(
        [&chosen](TestMethod& m) {
            // Splitting ";4 mA;;20 mA;" gives five pieces, three of them empty. The empty ones are
            // skipped before numbering, so "4 mA" has tag 0 and "20 mA" tag 1, the one the step
            // selects. The line break in the prompt makes two label lines.
            chosen = m.Library().SelectFromList(L"Pick\none", {}, L";4 mA;;20 mA;");
            return std::wstring();
        },
        {ScriptedUserInterface::Click(L"ok", L"1")});
    EXPECT_EQ(chosen, 1u);
    ASSERT_EQ(pages.size(), 1u);
    XmlDocument page;
    page.LoadXml(pages[0]);
    const XmlNodeList choices = page.SelectNodes(L"//FdtComboBoxControl/ChoiceCollection/Choice");
    ASSERT_EQ(choices.Length(), 2u);
    EXPECT_EQ(choices.Item(1).GetAttribute(L"caption"), L"20 mA");
    EXPECT_EQ(choices.Item(1).GetAttribute(L"tag"), L"1");
    EXPECT_EQ(At(pages[0], L"//OverwriteLabelLines/@labelLines"), L"2");
    EXPECT_EQ(At(pages[0], L"//ControlData/@tag"), L"user_selection");
    EXPECT_EQ(At(pages[0], L"//Response/Value/@tag"), L"user_selection");

    TestMethod* method = nullptr;
    // A selection that is not a number cannot be turned into an index: the run ends uncompleted
    // instead of falling back to some choice.
    RunPages(
        [](TestMethod& m) {
            m.Library().SelectFromList(L"Pick", {}, L"a;b");
            return std::wstring();
        },
        {ScriptedUserInterface::Click(L"ok", L"first")}, &method);
    EXPECT_FALSE(method->IsLastRunCompleted());
}

TEST_F(PageBuiltIns, ADeviceValuePageDescribesTheParameterAndStoresWhatTheUserAccepts) {
    struct Case {
        const wchar_t* answer;
        std::int32_t result; // -1: cancelled
    };
    // A refused entry is asked again with its reason, until the user cancels.
    for (const Case& c : {Case{L"2.5", 0}, Case{L"pressure", -1}}) {
        // Stays -1 when the page is cancelled, because the cancel leaves the body as an exception
        // before the result is assigned.
        std::int32_t result = -1;
        m_device.Primitive(test::kPressureValue).GetValueWrapper()->SetFloat(1.5f);
        const auto pages = RunPages(
            [&result](TestMethod& m) {
                result = m.Library().GetDevVarValue(L"\nNew value %{0}", {test::kPressureValue},
                                                    test::kPressureValue);
                return std::wstring();
            },
            {ScriptedUserInterface::Click(L"ok", c.answer), ScriptedUserInterface::Click(L"cancel")});
        EXPECT_EQ(result, c.result) << c.answer;
        // "2.5" is accepted on the first page, and the scripted cancel is not needed. "pressure"
        // is no number, so the page comes a second time and the cancel answers that one.
        ASSERT_EQ(pages.size(), c.result == 0 ? 1u : 2u);
        if (pages.size() == 2) {
            // The page asked again keeps the refused text for the user to correct, and gives the
            // reason twice: with the control data and in a static text of its own.
            EXPECT_EQ(At(pages[1], L"//ControlData/@value"), c.answer);
            const std::wstring reason = At(pages[1], L"//ControlData/@semanticError");
            EXPECT_FALSE(reason.empty());
            EXPECT_EQ(At(pages[1], L"//FdtStaticTextControl/@label"), reason);
            EXPECT_EQ(At(pages[1], L"//FdtStaticTextControl/@controlId"), L"9");
        }
        EXPECT_EQ(At(pages[0], L"//FdtTextControl/@controlId"), L"3");
        // The visible control has the expanded prompt without its leading line break, while the
        // control data keeps the prompt exactly as the method passed it.
        EXPECT_EQ(At(pages[0], L"//FdtTextControl/@label"), L"New value 1.50");
        EXPECT_EQ(At(pages[0], L"//ControlData/@parameterID"), L"21");
        EXPECT_EQ(At(pages[0], L"//ControlData/@label"), L"\nNew value %{0}");
        EXPECT_EQ(At(pages[0], L"//ControlData/@modified"), L"0");
        EXPECT_EQ(At(pages[0], L"//Response/Value/@tag"), L"21");
        EXPECT_EQ(At(pages[0], L"//FdtButtonControl[@tag='cancel']/@controlId"), L"5");
    }
    // The last case set the value back to 1.5 and was then cancelled, so this shows that a refused
    // entry followed by a cancel leaves the parameter unchanged.
    EXPECT_FLOAT_EQ(m_device.Primitive(test::kPressureValue).GetValueWrapper()->GetFloat(), 1.5f);

    // An id the device does not have fails before any page is posted, so no answer is scripted.
    TestMethod* method = nullptr;
    EXPECT_TRUE(RunPages(
                    [](TestMethod& m) {
                        m.Library().GetDevVarValue(L"x", {}, 777);
                        return std::wstring();
                    },
                    {}, &method)
                    .empty());
    EXPECT_FALSE(method->IsLastRunCompleted());
}

// A value the views show read-only is still asked for on a device value page:
// the user's entry reaches the data set, for the run.
TEST_F(PageBuiltIns, ADeviceValuePageTakesTheUsersEntryForAReadOnlyParameter) {
    m_device.Primitive(test::kPressureValue).SetHandling(CPrimitiveParameter::kReadOnly);
    std::int32_t result = -1;
    float entered = 0.0f;
    const auto pages = RunPages(
        [&](TestMethod& m) {
            result = m.Library().GetDevVarValue(L"Applied pressure", {}, test::kPressureValue);
            // Read inside the body, while the run is still going, because the entry is only
            // promised to hold for the run.
            entered = m_device.Primitive(test::kPressureValue).GetValueWrapper()->GetFloat();
            return std::wstring();
        },
        {ScriptedUserInterface::Click(L"ok", L"2.5")});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(At(pages[0], L"//ControlData/@handling"), L"ParameterHandlingRead");
    // At returns "<missing>" for an absent attribute, so this accepts a page that leaves "enabled"
    // out and refuses only an explicit 0.
    EXPECT_NE(At(pages[0], L"//ControlData/@enabled"), L"0");
    EXPECT_EQ(result, 0);
    EXPECT_FLOAT_EQ(entered, 2.5f);
}

// The frame's thread types into a value, under the values' lock as the UI
// service takes an entry, while a method builds the pages that show it (a
// message naming it, a page asking for it): each page reads the value under
// that lock (ThreadSanitizer reports a read beside it) and shows an entry as
// typed. Nothing waits with the lock held: the typing never stops the run.
TEST_F(PageBuiltIns, APageShowingAValueReadsItUnderTheLockTheFrameTypesItUnder) {
    constexpr int kRounds = 25;
    const std::wstring typed[] = {L"1.5", L"2.5"};
    // Each round shows two pages, so 25 rounds need 50 answers.
    std::vector<ScriptedUserInterface::Step> steps(2 * kRounds, ScriptedUserInterface::Click(L"ok"));
    std::atomic<bool> ended{false};
    std::atomic<int> entries{0};
    std::thread frame([&] {
        CriticalSection& values = *m_device.m_parameters.GetCriticalSection();
        CPrimitiveParameter& pressure = m_device.Primitive(test::kPressureValue);
        for (std::size_t turn = 0; !ended; ++turn) {
            // The guard lives for one turn of the loop, so the lock is released between entries
            // and the method gets its chance to take it.
            const CriticalSectionGuard held(values);
            std::wstring refusal;
            EXPECT_TRUE(pressure.SetFromEngineeringValue(typed[turn % 2], refusal)) << WideToUtf8(refusal);
            ++entries;
        }
    });
    const auto pages = RunPages(
        [](TestMethod& m) {
            for (int round = 0; round < kRounds; ++round) {
                m.Library().Acknowledge(L"Applied %{0}", {test::kPressureValue});
                m.Library().GetDevVarValue(L"Pressure", {}, test::kPressureValue);
            }
            return std::wstring();
        },
        std::move(steps));
    // The thread is stopped and joined before the first ASSERT. A failed ASSERT returns from the
    // test, and destroying a thread that is still joinable would terminate the whole program.
    ended = true;
    frame.join();
    EXPECT_GT(entries.load(), 0);
    ASSERT_EQ(pages.size(), 2u * kRounds);
    // Pages alternate as the body shows them: even positions hold the message, odd ones the value
    // page that followed it. Either typed value may appear, but only in its full two-decimal form.
    for (std::size_t at = 0; at < pages.size(); at += 2) {
        const std::wstring message = At(pages[at], L"//ControlData/@label");
        EXPECT_TRUE(message == L"Applied 1.50" || message == L"Applied 2.50") << WideToUtf8(message);
        const std::wstring asked = At(pages[at + 1], L"//ControlData/@value");
        EXPECT_TRUE(asked == L"1.50" || asked == L"2.50") << WideToUtf8(asked);
    }
}

TEST_F(PageBuiltIns, ALocalVariablePageEditsTheVariableByName) {
    struct Case {
        const wchar_t* name;
        const wchar_t* control; // null: no edit control
        std::int32_t result;
    };
    const Case cases[] = {
        {L"trim_point", L"FdtNumericControl", 0},
        {L"code_in_ascii", L"FdtTextControl", 0},
        {L"missing", nullptr, 3},
    };
    for (const Case& c : cases) {
        std::int32_t result = -1;
        std::wstring stored;
        const auto pages = RunPages(
            [&](TestMethod& m) {
                // The variables are made inside the body because the page looks them up in the
                // run's own set; those created by SetUp belong to m_locals.
                CParameterFactory factory(m.GetLocalVariables(), nullptr);
                factory.CreateNumericParameter(1, L"trim_point", EFloat);
                factory.CreateStringParameter(2, L"code_in_ascii", EAscii, 11);
                result = m.Library().GetLocalVarValue(L"Enter", {}, c.name);
                // Read before the body returns, while the run's variables are in use. For
                // "missing" there is no variable, and stored stays empty.
                if (CParameterBase* variable = m.GetLocalVariables()->GetVariable(c.name))
                    stored = variable->GetEngineeringValue();
                return std::wstring();
            },
            {ScriptedUserInterface::Click(L"ok", L"12")});
        EXPECT_EQ(result, c.result) << c.name;
        ASSERT_EQ(pages.size(), 1u);
        XmlDocument page;
        page.LoadXml(pages[0]);
        // Found by its id with a wildcard for the element name, so that the name can be checked
        // afterwards: a numeric control for the float, a text control for the string.
        const XmlNode control = page.SelectSingleNode(L"//GenericView/*[@controlId='3']");
        if (!c.control) {
            // An unknown name still gives a page that waits for its answer. It just has no edit
            // control, its response value has tag 0, and the call returns 3 once the page is
            // answered.
            EXPECT_FALSE(control) << c.name;
            EXPECT_EQ(At(pages[0], L"//Response/Value/@tag"), L"0");
            continue;
        }
        ASSERT_TRUE(control) << c.name;
        EXPECT_EQ(control.Name(), c.control);
        EXPECT_EQ(control.GetAttribute(L"label"), c.name);
        EXPECT_EQ(control.NextSibling().GetAttribute(L"tag"), L"ok");
        EXPECT_EQ(At(pages[0], L"//ControlData/@label"), L"");
        // The same entry "12" reads back as "12.00" from the float and as "12" from the string.
        // Building a std::wstring makes the comparison one of characters; two plain pointers would
        // compare addresses.
        EXPECT_EQ(Terminated(stored),
                  std::wstring_view(c.control == std::wstring(L"FdtTextControl") ? L"12" : L"12.00"));
    }
}

TEST_F(PageBuiltIns, ResponseStatusPagesNameTheCodeOrAtLeastItsNumber) {
    GetLanguageSupport().SetText(L"DISPLAY_RESPONSE_STATUS", L"Response");
    GetLanguageSupport().SetText(L"too_few_data_bytes", L"Too few data bytes");
    const std::pair<BYTE, std::wstring> cases[] = {{5, L"Response: Too few data bytes"},
                                                   {77, L"Response: 77"}};
    for (const auto& [code, text] : cases) {
        // The code is copied into a capture of its own because a structured binding cannot be
        // captured directly before C++20. Code 5 finds its text in the dictionary; 77 has none, so
        // the number itself is shown.
        const auto pages = RunPages(
            [status = code](TestMethod& m) {
                m.Library().DisplayResponseStatus(2, status);
                return std::wstring();
            },
            {ScriptedUserInterface::Click(L"ok")});
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(At(pages[0], L"//ControlData/@label"), text);
        EXPECT_EQ(At(pages[0], L"//FdtButtonControl/@tag"), L"ok");
    }
    // A null first argument gives an empty text and no exception.
    EXPECT_EQ(CBuiltInDisplayResponseStatus::ResponseStatusText(nullptr, 2, 5), L"");
}

// Nobody is left to answer the run's pages: each page that waits for an
// answer ends the run as cancelled before it is posted. The answer scripted
// for it answers one posted all the same, so that the run ends.
TEST_F(PageBuiltIns, LeftUnattendedAPageThatWaitsEndsTheRunUnposted) {
    struct Case {
        const char* name;
        std::function<void(TestMethod&)> page;
    };
    const Case cases[] = {
        {"acknowledge", [](TestMethod& m) { m.Library().Acknowledge(L"Apply 4 mA", {}); }},
        {"message", [](TestMethod& m) { m.Library().PutMessage(L"Loop fixed", {}); }},
        {"list", [](TestMethod& m) { m.Library().SelectFromList(L"Pick", {}, L"a;b"); }},
        {"device value",
         [](TestMethod& m) { m.Library().GetDevVarValue(L"Pressure", {}, test::kPressureValue); }},
        {"local value",
         [](TestMethod& m) {
             // Without this variable the call would show the page for an unknown name instead of
             // one asking for a value.
             CParameterFactory(m.GetLocalVariables(), nullptr).CreateNumericParameter(1, L"code_in", EInt16);
             m.Library().GetLocalVarValue(L"Enter", {}, L"code_in");
         }},
        {"response status", [](TestMethod& m) { m.Library().DisplayResponseStatus(2, 5); }},
    };
    for (const Case& c : cases) {
        const std::size_t pages = Pages().size();
        bool cancelled = false;
        // The flag proves that the page call itself threw cancel_exception. It is thrown on so
        // that the method sees the cancel too and records the run as not completed.
        TestMethod& method = AddMethod(1, L"zero", [&](TestMethod& m) {
            m.Library().LeaveUnattended();
            try {
                c.page(m);
            } catch (const cancel_exception&) {
                cancelled = true;
                throw;
            }
            return std::wstring(L"reached");
        });
        m_ui.Script({ScriptedUserInterface::Click(L"ok")});
        // Run would block this thread for good on a page that waits. RunsToItsEnd uses a worker,
        // cancels it after its wait has passed, and returns false.
        EXPECT_TRUE(RunsToItsEnd(method, L"")) << c.name;
        EXPECT_TRUE(cancelled) << c.name;
        EXPECT_FALSE(method.IsLastRunCompleted()) << c.name;
        EXPECT_EQ(Pages().size(), pages) << c.name;
    }
}

// A cancel nobody will answer ends the waiting page and leaves the rest of
// the run unattended: a page the body shows after it is not posted. The
// next run, and a run whose cancel was forgotten, show their pages again.
TEST_F(PageBuiltIns, AnUnattendedCancelHoldsForTheRestOfTheRunUntilItIsForgotten) {
    // The same method object is run three times and the counter picks the body's part, so that
    // what one run leaves behind could reach the next.
    int run = 0;
    TestMethod& method = AddMethod(1, L"zero", [&run](TestMethod& m) {
        switch (++run) {
        case 1:
            try {
                // The first cancel is swallowed here on purpose. Only the state left in the
                // library can then stop the second page, whose own cancel leaves the body and ends
                // the run.
                m.Library().Acknowledge(L"Set the loop to manual", {});
            } catch (const cancel_exception&) {
                m.Library().PutMessage(L"After the cancel", {});
            }
            break;
        case 2:
            m.Library().Acknowledge(L"Next run", {});
            break;
        default:
            m.Library().LeaveUnattended();
            m.Library().ForgetCancel();
            m.Library().Acknowledge(L"Forgotten", {});
        }
        return std::wstring();
    });
    // A step may be any function the user interface calls for a page; this one cancels through the
    // library to say that nobody is left. The click scripted behind it would answer the second
    // page if that were posted, so the test would fail on the labels below.
    const auto cancelUnattended = [&method](ScriptedUserInterface&, const std::wstring&) {
        method.Library().Cancel(Attendance::Unattended);
    };
    m_ui.Script({cancelUnattended, ScriptedUserInterface::Click(L"ok")});
    EXPECT_TRUE(RunsToItsEnd(method, L""));
    EXPECT_FALSE(method.IsLastRunCompleted());
    std::vector<std::wstring> labels;
    for (const std::wstring& page : Pages())
        labels.push_back(At(page, L"//ControlData/@label"));
    EXPECT_EQ(labels, std::vector<std::wstring>{L"Set the loop to manual"});

    // The second run shows that the unattended state does not outlast its run, the third that
    // ForgetCancel lifts it within one. With the single page of the first run, that makes three
    // pages.
    for (const wchar_t* label : {L"Next run", L"Forgotten"}) {
        m_ui.Script({ScriptedUserInterface::Click(L"ok")});
        EXPECT_TRUE(RunsToItsEnd(method, L"")) << WideToUtf8(label);
        EXPECT_TRUE(method.IsLastRunCompleted()) << WideToUtf8(label);
        EXPECT_EQ(At(Pages().back(), L"//ControlData/@label"), label);
    }
    EXPECT_EQ(Pages().size(), 3u);
}

// An entry refused with a reason is asked again; a cancel nobody answers
// that lands as the entry is refused (no page waits in that instant) ends the
// run there, the page not posted again.
TEST_F(PageBuiltIns, ARefusedEntryIsNotAskedAgainOnceNobodyIsLeftToAnswerIt) {
    bool cancelled = false;
    TestMethod& method = AddMethod(1, L"zero", [&cancelled](TestMethod& m) {
        try {
            // The check is called with the number entered, and a non-empty text refuses it.
            // Leaving the run unattended from inside the check puts the change exactly between the
            // answer and the next page, when no page is waiting to be woken.
            m.Library().GetDevVarValue(L"Pressure", {}, test::kPressureValue, [&m](float) {
                m.Library().LeaveUnattended();
                return std::wstring(L"Not that one");
            });
        } catch (const cancel_exception&) {
            cancelled = true;
            throw;
        }
        return std::wstring(L"reached");
    });
    const std::size_t pages = Pages().size();
    // Just one click is scripted: a page asked again would find no answer, and RunsToItsEnd would
    // report false. The count below allows for the first page only.
    m_ui.Script({ScriptedUserInterface::Click(L"ok", L"2.5")});
    EXPECT_TRUE(RunsToItsEnd(method, L"")) << "the page asked again waits for an answer nobody gives";
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(method.IsLastRunCompleted());
    EXPECT_EQ(Pages().size(), pages + 1);
}

TEST_F(PageBuiltIns, DictionaryStringsAreCutAndTellWhetherTheKeyExists) {
    CHARTBuiltInLibrary library(L"zero_Label", &m_environment);
    std::wstring text;
    // The limit counts characters: 5 cuts "Press OK to start." to "Press".
    EXPECT_TRUE(library.GetDictionaryString(L"METHOD_START_SCREEN_NOTE", text, 5));
    EXPECT_EQ(text, L"Press");
    EXPECT_FALSE(library.GetDictionaryString(L"absent", text, 100));
    EXPECT_EQ(text, L"##absent");
}

} // namespace
