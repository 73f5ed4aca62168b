// The transmitter's device methods run by the operations object against the
// simulated transmitter, a scripted user answering their pages: the pages
// shown (by their text keys), the commands sent with their request bytes,
// the abort methods run and the values left behind.
#include "DtmSpecific/TransmitterMethodBench.h"

#include "DeviceModel/methods/MethodStore.h"
#include "DtmSpecific/MethodTable.h"
#include "DtmSpecific/ProtectCode.h"
#include "framework/LogCapture.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using fixtures::Bytes;
using fixtures::SimulatedTransmitter;

// A page expected by its text key; the start page is left out of the lists.
struct Case {
    const char* name;
    std::int32_t method;
    // Prepares the transmitter before the method starts; null when the case takes it as the
    // previous one left it.
    std::function<void(SimulatedTransmitter&)> setup;
    // Check calls this without testing it, so it must be set. The first step answers the start
    // page, so a case needs one step more than it lists pages: the flag reset has three steps for
    // two pages.
    std::function<std::vector<test::ScriptedUserInterface::Step>()> steps;
    // Each entry is the page's kind, a blank and a text key. Only the beginning of the page is
    // compared, up to the first embedded value.
    std::vector<std::wstring> pages;                  // text keys, in order
    std::vector<std::pair<std::uint8_t, Bytes>> sent; // commands with their request bytes
    std::wstring lastPage = {};                       // when given: the last page's whole text
};

// The page on which a method shows the device's answer itself. It need not be the last page: the
// loop test and the trims go on after it.
constexpr const wchar_t* kStatus = L"message DISPLAY_RESPONSE_STATUS";
// The last page of a method its abort mask ended for the device's answer.
constexpr const wchar_t* kEnded = L"message METHOD_ENDED_BECAUSE";

// That page's whole text, for the failure the device's answer told.
std::wstring EndedFor(const Failure& failure) {
    // Builds the complete page, because the page list compares only the words before the embedded
    // reason and so cannot tell one failure from another.
    return L"message " + FormatLanguageText(L"METHOD_ENDED_BECAUSE", WordsOn(FailureRoad::Method, failure));
}
// A refusal with the code the protect-code commands list as "access restricted".
std::wstring EndedForAccessRestricted() {
    return EndedFor({FailureCause::RefusedByListedCode, GetLanguageText(L"access_restricted")});
}

// Gives the four bytes as the requests carry them, highest byte first, whatever the byte order of
// the machine running the test. 4.0f has the bits 0x40800000 and becomes 40 80 00 00.
Bytes FloatBytes(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return {std::uint8_t(bits >> 24), std::uint8_t(bits >> 16), std::uint8_t(bits >> 8), std::uint8_t(bits)};
}

// Plays a Case on the bench and compares what it left there. The cases of one test share one
// transmitter and one data set, so a case may depend on those before it, and their order matters.
class DeviceMethods : public test::TransmitterMethodBench {
protected:
    // What a page "kind key" starts with: the kind and the key's language
    // text up to its first embedded value ("%{...}", or "%s" of a format).
    static std::wstring Expected(const std::wstring& page) {
        const std::size_t blank = page.find(L' ');
        const std::wstring text = GetLanguageText(page.substr(blank + 1));
        // Cuts at whichever placeholder comes first. When the text has neither, both searches give
        // npos and the whole text is expected.
        return page.substr(0, blank + 1) + text.substr(0, std::min(text.find(L"%{"), text.find(L"%s")));
    }

    // Runs one case and looks only at the pages and commands it added, so it can be called
    // repeatedly on the same bench. A failing ASSERT leaves this method but not the calling test,
    // so the following cases still run.
    void Check(const Case& c) {
        SCOPED_TRACE(c.name);
        const std::size_t pagesBefore = PageTexts().size();
        const std::size_t sentBefore = Transmitter().ReceivedCommands().size();
        if (c.setup)
            c.setup(Transmitter());
        Call(c.method, c.steps());
        const std::vector<std::wstring> texts = PageTexts();
        // At least the start page must have been added; otherwise the iterator built below would
        // lie past the end.
        ASSERT_GT(texts.size(), pagesBefore);
        std::vector<std::wstring> shown(texts.begin() + long(pagesBefore) + 1, texts.end());
        ASSERT_EQ(shown.size(), c.pages.size()) << testing::PrintToString(shown);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // A search backwards from position 0 can match only there, so this tests whether the
            // page starts with the expected text.
            EXPECT_EQ(shown[i].rfind(Expected(c.pages[i]), 0), 0u)
                << i << ": " << testing::PrintToString(shown[i]);
            EXPECT_EQ(shown[i].find(L"##"), std::wstring::npos);
        }
        if (!c.lastPage.empty() && !shown.empty()) {
            EXPECT_EQ(shown.back(), c.lastPage);
        }
        std::vector<std::pair<std::uint8_t, Bytes>> sent;
        const auto commands = Transmitter().ReceivedCommands();
        const auto requests = Transmitter().ReceivedRequests();
        // The commands and requests are parallel lists, so one index serves both. Command 0 is
        // skipped wherever it occurs, which means a case cannot show that a method sent it.
        for (std::size_t i = sentBefore; i < commands.size(); ++i)
            if (commands[i] != 0) // the connection's identification
                sent.emplace_back(commands[i], requests[i]);
        EXPECT_EQ(sent, c.sent);
    }

    // Reads the value from the DTM's data set, not from the simulated transmitter.
    float Online(std::int32_t id) { return m_device.Primitive(id).GetFloat(); }
    // The step, the transmitter answering its next command with the code.
    test::ScriptedUserInterface::Step Answering(std::uint8_t code, test::ScriptedUserInterface::Step step) {
        return [this, code, step](test::ScriptedUserInterface& ui, const std::wstring& page) {
            // The code must be set before the step answers the page, because that answer lets the
            // method send its next command. The count of 1 leaves later transactions to be
            // answered normally.
            Transmitter().AnswerResponseCode(code, 1);
            step(ui, page);
        };
    }
    // The step, the transmitter answering the command's next transaction with the code.
    test::ScriptedUserInterface::Step AnsweringTo(std::uint8_t command, std::uint8_t code,
                                                  test::ScriptedUserInterface::Step step) {
        return [this, command, code, step](test::ScriptedUserInterface& ui, const std::wstring& page) {
            // Bound to one command, so the code is not used up by a different command that happens
            // to be sent first.
            Transmitter().AnswerResponseCodeTo(command, code, 1);
            step(ui, page);
        };
    }
    // Puts steps and the groups made by Wait into one list, keeping their order.
    static Steps Join(std::initializer_list<Steps> parts) {
        Steps all;
        for (const Steps& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }
};

TEST_F(DeviceMethods, PushButtonsAndTheTrimReset) {
    const Case cases[] = {
        {"flag reset succeeds",
         dtm::kResetDeviceFlag,
         nullptr,
         [this] {
             // One answer for each page: the start page, the page that announces the reset, and
             // the success page, which is left by a tick instead of a button.
             return Steps{Ok(), Ok(), Tick(true)};
         },
         {L"message reset_device_flag_1", L"message successful"},
         {{38, {}}}},
        {"zero answered 9 shows the status only",
         dtm::kMenuZero,
         [](SimulatedTransmitter& t) { t.AnswerResponseCode(9, 1); },
         [] {
             // Code 9 puts the status page in the place of the success page, so the last step is
             // an Ok and no tick.
             return Steps{Ok(), Ok(), Ok()};
         },
         {L"message menu_zero_1", kStatus},
         {{37, {}}}},
        {"pv zero",
         dtm::kSetPvZero,
         nullptr,
         [this] {
             return Steps{Ok(), Ok(), Tick(true)};
         },
         {L"message m_set_pv_zero_1", L"message successful"},
         {{43, {}}}},
        {"factory trim reset",
         dtm::kResetFactoryTrim,
         nullptr,
         [this] {
             // The 1 entered on the list page is the kind of trim to reset, and it goes out as the
             // single request byte of command 138.
             return Steps{Ok(), Enter(L"1"), Ok(), Tick(true)};
         },
         {L"list reset_factory_trim_method_2", L"message reset_factory_trim_method_1", L"message successful"},
         {{138, {1}}}},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST_F(DeviceMethods, LoopTest) {
    const Case cases[] = {
        {"the last choice on the first pass returns to normal",
         dtm::kUserLoopTest,
         nullptr,
         [] {
             // Choice 3 is the end. No current has been fixed yet, so the method neither sends
             // command 40 nor shows the delay pages of the way out.
             return Steps{Ok(), Ok(), Choose(3), Ok()};
         },
         {L"message remove_loop_from_auto", L"list choose_analog_output_level",
          L"message loop_may_be_returned_to_auto"},
         {}},
        {"4 mA, a refused current, then the end",
         dtm::kUserLoopTest,
         nullptr,
         [this] {
             // Choice 0 fixes 4 mA and choice 2 asks for a value. The simulated device refuses 30
             // mA, the status page appears and the list is offered again. The end then sends
             // command 40 with 0, because the 4 mA are still fixed.
             Steps steps{Ok(), Ok(), Choose(0), Ok(), Choose(2), Enter(L"30"), Ok(), Choose(3)};
             for (auto step : Wait(3))
                 steps.push_back(step);
             steps.push_back(Ok());
             return steps;
         },
         {L"message remove_loop_from_auto", L"list choose_analog_output_level", L"message fld_dev_otpt_fixed",
          L"list choose_analog_output_level", L"entry loop_output", kStatus,
          L"list choose_analog_output_level", L"delay return_fld_dev_to_orig_otpt",
          L"delay return_fld_dev_to_orig_otpt", L"delay return_fld_dev_to_orig_otpt",
          L"message loop_may_be_returned_to_auto"},
         {{40, FloatBytes(4.0f)}, {40, FloatBytes(30.0f)}, {40, FloatBytes(0.0f)}}},
    };
    for (const Case& c : cases)
        Check(c);
    // Out of the fixed mode, the current follows the pressure again.
    EXPECT_FALSE(Transmitter().Transact(0, {}).deviceStatus & fixtures::kLoopCurrentFixed);
    // The 0 sent on the way out is also what the data set is left with.
    EXPECT_EQ(Online(dtm::kLoopCurrent), 0.0f);
}

// Command 40 takes 0 mA as the way out of the fixed current mode: the loop
// test's entry refuses it on the page with that reason and leaves the current
// the data set held, so it never reaches the device as a fixed current.
TEST_F(DeviceMethods, TheLoopTestRefusesTheCurrentThatLeavesTheFixedMode) {
    const std::wstring reason = GetLanguageText(L"loop_output_leaves_fixed_current");
    // Negative zero has other bits than zero but compares equal to it as a number, so it must be
    // refused in the same way.
    const std::vector<std::wstring> refused{L"0", L"-0"};
    const Case cases[] = {
        {"refused, then cancelled",
         dtm::kUserLoopTest,
         nullptr,
         [] { return Steps{Ok(), Ok(), Choose(2), Enter(L"0"), Enter(L"-0"), Cancel(), Ok()}; },
         {L"message remove_loop_from_auto", L"list choose_analog_output_level", L"entry loop_output",
          L"entry loop_output", L"entry loop_output", L"message loop_may_be_returned_to_auto"},
         {}},
        {"refused, then 12 mA fixed",
         dtm::kUserLoopTest,
         nullptr,
         [this] {
             // The same entry page comes three times: for the 0, for the -0 and for the 12 that is
             // accepted. Command 40 carries only the 12 and, at the end, the 0 of the way out.
             return Join({{Ok(), Ok(), Choose(2), Enter(L"0"), Enter(L"-0"), Enter(L"12"), Ok(), Choose(3)},
                          Wait(3),
                          {Ok()}});
         },
         {L"message remove_loop_from_auto", L"list choose_analog_output_level", L"entry loop_output",
          L"entry loop_output", L"entry loop_output", L"message fld_dev_otpt_fixed",
          L"list choose_analog_output_level", L"delay return_fld_dev_to_orig_otpt",
          L"delay return_fld_dev_to_orig_otpt", L"delay return_fld_dev_to_orig_otpt",
          L"message loop_may_be_returned_to_auto"},
         {{40, FloatBytes(12.0f)}, {40, FloatBytes(0.0f)}}},
    };
    // The cancelled entry leaves the current as it was; the way out sets 0.
    const float left[] = {7.5f, 0.0f};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        // A start value that neither case enters or sends, so an entry that wrongly reached the
        // data set would show. It is set again for each case because the second one ends at 0.
        m_device.Primitive(dtm::kLoopCurrent).SetFloat(7.5f);
        // Has to be taken before Check runs, since the page indexes below count from here.
        const std::size_t before = Pages().size();
        Check(cases[k]);
        // The start page, the two before the entry and the entry, then its refusals.
        const std::vector<std::wstring> pages = Pages();
        for (std::size_t i = 0; i < refused.size(); ++i) {
            // The start page is at before, so the first entry is at before + 3. The page at before
            // + 4 answers the 0 and the one at before + 5 answers the -0.
            const std::wstring& page = pages.at(before + 4 + i);
            // The refused page keeps the text as it was typed, so -0 must not come back as 0.
            EXPECT_EQ(At(page, L"//ControlData/@value"), refused[i]) << cases[k].name;
            EXPECT_EQ(At(page, L"//FdtStaticTextControl[@controlId='9']/@label"), reason) << cases[k].name;
        }
        EXPECT_EQ(Online(dtm::kLoopCurrent), left[k]) << cases[k].name;
    }
}

// The loop test ends for the refusal, once its way out has run: its last
// page names it.
TEST_F(DeviceMethods, AFixedCurrentThatFailsLaterLeavesTheFixedCurrentMode) {
    const Case c{"another code after a fixed current",
                 dtm::kUserLoopTest,
                 nullptr,
                 [this] {
                     // The code 9 is set while 20 mA is chosen and so answers that command. The
                     // device is still fixed at the earlier 4 mA, which is why the abort has to
                     // send command 40 with 0 before the closing page. The two waits pass the
                     // abort notice and then the return.
                     return Join({{Ok(), Ok(), Choose(0), Ok(), Answering(9, Choose(1)), Ok()},
                                  Wait(2),
                                  Wait(3),
                                  {Ok(), Ok()}});
                 },
                 {L"message remove_loop_from_auto", L"list choose_analog_output_level",
                  L"message fld_dev_otpt_fixed", L"list choose_analog_output_level", kStatus,
                  L"delay abort_last_error", L"delay abort_last_error", L"delay return_fld_dev_to_orig_otpt",
                  L"delay return_fld_dev_to_orig_otpt", L"delay return_fld_dev_to_orig_otpt",
                  L"message loop_may_be_returned_to_auto", kEnded},
                 {{40, FloatBytes(4.0f)}, {40, FloatBytes(20.0f)}, {40, FloatBytes(0.0f)}}};
    Check(c);
}

TEST_F(DeviceMethods, SensorTrims) {
    // Unit and pressure are taken from the transmitter, so the expected requests follow the
    // simulation's values instead of repeating them.
    const std::uint8_t units = Transmitter().Value("pressureUnits").at(0);
    const Bytes measured = Transmitter().Value("pressureValue");
    const auto request = [units](const Bytes& value) {
        // The vector starts out filled with zeros, which supplies the first byte. For 1.5f, with
        // the bits 0x3FC00000, the request is 00, the unit code, then 3F C0 00 00: six bytes.
        Bytes bytes(2 + value.size()); // 0, the unit code, the value
        bytes[1] = units;
        std::ranges::copy(value, bytes.begin() + 2);
        return bytes;
    };
    // The answer to the trim command decides the path: code 9 shows the status page and the trim
    // starts over, whereas 16, a code that command 130 does not list, ends the method through its
    // abort pages.
    const Case cases[] = {
        {"lower trim asks for the pressure",
         dtm::kLowerSensorTrim,
         nullptr,
         [this] {
             // The pressure is typed once, on the first entry page. The second entry page is
             // confirmed as it stands, and command 131 carries that same 1.5.
             return Join({{Ok(), Ok(), Ok(), Ok(), Enter(L"1.5"), Ok(), Ok()}, Wait(2)});
         },
         {L"message remove_loop_from_auto", L"message this_will_affect_snsr_cal",
          L"message sensor_a_lower_sensor_trim_2", L"entry sensor_a_lower_sensor_trim_3",
          L"message sensor_a_lower_sensor_trim_4", L"entry sensor_a_lower_sensor_trim_5",
          L"delay sensor_a_lower_sensor_trim_7", L"delay sensor_a_lower_sensor_trim_7"},
         {{1, {}}, {1, {}}, {131, request(FloatBytes(1.5f))}}},
        {"upper trim takes the measured pressure, again after a code",
         dtm::kUpperSensorTrim,
         nullptr,
         [this] {
             // The sixth step confirms the measured pressure and has command 130 answered with 9.
             // After the status page come both message pages and the entry again, with two new
             // reads by command 1; the code was good for one transaction, so the second trim
             // command goes through.
             return Join({{Ok(), Ok(), Ok(), Ok(), Ok(), AnsweringTo(130, 9, Ok()), Ok(), Ok(), Ok(), Ok()},
                          Wait(2)});
         },
         {L"message remove_loop_from_auto", L"message this_will_affect_snsr_cal",
          L"message sensor_a_upper_sensor_trim_2", L"message sensor_a_upper_sensor_trim_3",
          L"entry sensor_a_upper_sensor_trim_4", kStatus, L"message sensor_a_upper_sensor_trim_2",
          L"message sensor_a_upper_sensor_trim_3", L"entry sensor_a_upper_sensor_trim_4",
          L"delay sensor_a_upper_sensor_trim_6", L"delay sensor_a_upper_sensor_trim_6"},
         {{1, {}}, {1, {}}, {130, request(measured)}, {1, {}}, {1, {}}, {130, request(measured)}}},
        {"a rejected reply returns the loop, then leaves the trim",
         dtm::kUpperSensorTrim,
         nullptr,
         [this] { return Steps{Ok(), Ok(), Ok(), Ok(), Ok(), AnsweringTo(130, 16, Ok()), Ok(), Ok(), Ok()}; },
         {L"message remove_loop_from_auto", L"message this_will_affect_snsr_cal",
          L"message sensor_a_upper_sensor_trim_2", L"message sensor_a_upper_sensor_trim_3",
          L"entry sensor_a_upper_sensor_trim_4", L"message loop_may_be_returned_to_auto",
          L"message leave_trim_mode_1", kEnded},
         {{1, {}}, {1, {}}, {130, request(measured)}},
         EndedFor({FailureCause::Refused, FormatLanguageText(L"HART_RESPONSE_CODE_NOT_LISTED", 16, 130)})},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST_F(DeviceMethods, DacTrim) {
    const Case c{"both points, one repeated on the user's word and one on a warning",
                 dtm::kDacTrim,
                 nullptr,
                 [this] {
                     // Choice 1 says that the meter does not agree, so after 4.1 the 4 mA value is
                     // asked again and 4.05 is sent. Code 3 answers the 25 and leads back to the
                     // 20 mA entry. Code 9 answers the first command 40 with 0, so the return runs
                     // twice: two such commands and six delay pages around one status page.
                     return Join(
                         {{Ok(), Ok(), Ok(), Ok(), Enter(L"4.1"), Choose(1), Enter(L"4.05"), Choose(0), Ok(),
                           Answering(3, Enter(L"25")), Ok(), Enter(L"19.9"), Answering(9, Choose(0))},
                          Wait(3),
                          {Ok()},
                          Wait(3),
                          {Ok()}});
                 },
                 {L"message remove_loop_from_auto",     L"message connect_reference_meter",
                  L"message setting_fld_dev_4_ma",      L"entry enter_meter_value",
                  L"list fld_dev_otpt_equal_ref_meter", L"entry enter_meter_value",
                  L"list fld_dev_otpt_equal_ref_meter", L"message setting_fld_dev_20_ma",
                  L"entry enter_meter_value",           kStatus,
                  L"entry enter_meter_value",           L"list fld_dev_otpt_equal_ref_meter",
                  L"delay return_fld_dev_to_orig_otpt", L"delay return_fld_dev_to_orig_otpt",
                  L"delay return_fld_dev_to_orig_otpt", kStatus,
                  L"delay return_fld_dev_to_orig_otpt", L"delay return_fld_dev_to_orig_otpt",
                  L"delay return_fld_dev_to_orig_otpt", L"message loop_may_be_returned_to_auto"},
                 {{40, FloatBytes(4.0f)},
                  {45, FloatBytes(4.1f)},
                  {45, FloatBytes(4.05f)},
                  {40, FloatBytes(20.0f)},
                  {46, FloatBytes(25.0f)},
                  {46, FloatBytes(19.9f)},
                  {40, FloatBytes(0.0f)},
                  {40, FloatBytes(0.0f)}}};
    Check(c);
    // The comparison page shows the point's level, not the value entered.
    const std::vector<std::wstring> texts = PageTexts();
    // The indexes count from the start page at 0, which works because this test calls Check only
    // once. Page 5 follows the entry of 4.1 and still has to show 4.000.
    EXPECT_NE(texts.at(5).find(L"4.000"), std::wstring::npos) << testing::PrintToString(texts.at(5));
    EXPECT_NE(texts.at(12).find(L"20.000"), std::wstring::npos) << testing::PrintToString(texts.at(12));
    EXPECT_EQ(Online(dtm::kLoopCurrent), 0.0f);
}

TEST_F(DeviceMethods, ProtectCode) {
    // The delivered proposal, which the entry pages offer.
    SetProtectCodeProposalSetting(L"3C-A7-5E-19");
    // The four pairs of the proposal as one number, the first pair in the highest byte. The
    // requests carry the bytes in the same order.
    static constexpr std::int32_t code = 0x3CA75E19;
    const Case cases[] = {
        {"right code toggles the protection",
         dtm::kToggleWriteProtect,
         [](SimulatedTransmitter& t) {
             // Gives the device the proposed code, so the plain Ok on the entry page is enough to
             // unlock it. The later cases build on this state.
             t.SetProtectCode(code);
             t.SetProtectCodeConfirmed(true);
         },
         [] {
             return Steps{Ok(), Ok(), Enter(L"1")};
         },
         {L"entry toggle_write_protect_1", L"list toggle_write_protect_2"},
         {{247, {0x3C, 0xA7, 0x5E, 0x19, 1}}}},
        {"a text not in form is asked again",
         dtm::kChangeProtectCode,
         nullptr,
         [] {
             // The first entry lacks its last digit, so the format message is shown and the entry
             // page returns without anything being sent. The second try is in small letters and
             // gives the same bytes as capitals would.
             return Steps{Ok(), Enter(L"3C-A7-5E-1"), Ok(), Enter(L"3c-a7-5e-19"), Enter(L"FF-00-00-01"),
                          Ok()};
         },
         {L"entry change_protect_code_1", L"message Invalid_protect_code_format_message",
          L"entry change_protect_code_1", L"entry change_protect_code_2",
          L"message protect_code_changed_message"},
         {{246, {0x3C, 0xA7, 0x5E, 0x19, 0xFF, 0x00, 0x00, 0x01}}}},
        // The device refuses the wrong code: the method ends saying so.
        {"a wrong current code fails the send",
         dtm::kChangeProtectCode,
         nullptr,
         [] {
             // The previous case changed the device's code, so the proposal accepted here by the
             // second Ok is now the wrong current code.
             return Steps{Ok(), Ok(), Enter(L"01-02-03-04"), Ok()};
         },
         {L"entry change_protect_code_1", L"entry change_protect_code_2", kEnded},
         {{246, {0x3C, 0xA7, 0x5E, 0x19, 0x01, 0x02, 0x03, 0x04}}},
         EndedForAccessRestricted()},
        {"the same code twice with a failed send",
         dtm::kChangeProtectCode,
         nullptr,
         [] {
             // Equal codes are not held back: the command is sent, and it is the device that
             // refuses it for the outdated current code.
             return Steps{Ok(), Ok(), Ok(), Ok()};
         },
         {L"entry change_protect_code_1", L"entry change_protect_code_2", kEnded},
         {{246, {0x3C, 0xA7, 0x5E, 0x19, 0x3C, 0xA7, 0x5E, 0x19}}},
         EndedForAccessRestricted()},
        {"an echo of the old code",
         dtm::kChangeProtectCode,
         [](SimulatedTransmitter& t) { t.SetProtectCodeConfirmed(false); },
         [] {
             // The current code is right this time, but the device answers with the old code. The
             // method goes by that reply and shows the error page, although the device has taken
             // the new code, as the check after the loop shows.
             return Steps{Ok(), Enter(L"FF-00-00-01"), Enter(L"00-00-00-02"), Ok()};
         },
         {L"entry change_protect_code_1", L"entry change_protect_code_2",
          L"message protect_code_changing_error_message"},
         {{246, {0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}}}},
        {"a wrong code aborts the toggle",
         dtm::kToggleWriteProtect,
         nullptr,
         [] {
             // Tries to switch the protection off with a wrong code, so the protection set by the
             // first case has to survive.
             return Steps{Ok(), Enter(L"0A-0B-0C-0D"), Enter(L"0"), Ok()};
         },
         {L"entry toggle_write_protect_1", L"list toggle_write_protect_2", kEnded},
         {{247, {0x0A, 0x0B, 0x0C, 0x0D, 0}}},
         EndedForAccessRestricted()},
        {"a cancel on the entry page",
         dtm::kChangeProtectCode,
         nullptr,
         [] {
             // A cancel ends the method directly: no command is sent and no closing page gives a
             // reason.
             return Steps{Ok(), Cancel()};
         },
         {L"entry change_protect_code_1"},
         {}},
    };
    // Opened before the loop so that the log of all the cases is searched for the typed codes.
    LogCapture log(L"1");
    for (const Case& c : cases) {
        Check(c);
        // The typed codes do not stay in the data set.
        for (std::int32_t id : {dtm::kOldCustomerCode, dtm::kNewCustomerCode, dtm::kProtectCodeParameter})
            EXPECT_EQ(m_device.Primitive(id).GetInt32(), 0) << c.name;
    }
    // The code from the echo case, the last change the device accepted.
    EXPECT_EQ(Transmitter().ProtectCode(), 2);
    // Still the 1 from the first case: the later attempt to clear it was refused.
    EXPECT_EQ(Transmitter().Value("write_protect"), Bytes{1});
    for (const wchar_t* typed : {L"3C", L"FF-00", L"01-02", L"1014", L"0x3"})
        EXPECT_FALSE(log.Contains(typed)) << testing::PrintToString(std::wstring(typed));
    // The setting is changed through a free function and not through the fixture, so it is put
    // back for later tests. The checks above do not leave this test on a failure, so this line is
    // reached.
    SetProtectCodeProposalSetting(kDefaultProtectCodeProposal);
}

// The device confirms a changed code in the reply's first field, and the new
// code then unlocks it; a site that cleared the setting gets no proposal.
TEST_F(DeviceMethods, ProtectCodeRoundTrip) {
    SetProtectCodeProposalSetting(L"");
    Transmitter().SetProtectCode(0);
    const Case cases[] = {
        {"nothing proposed: the empty entry is no code",
         dtm::kChangeProtectCode,
         nullptr,
         [] {
             // The second Ok submits the entry page as it stands and the third closes the format
             // message. The cancel then leaves the entry page, so command 246 is never sent.
             return Steps{Ok(), Ok(), Ok(), Cancel()};
         },
         {L"entry change_protect_code_1", L"message Invalid_protect_code_format_message",
          L"entry change_protect_code_1"},
         {}},
        {"the change is confirmed",
         dtm::kChangeProtectCode,
         nullptr,
         [] {
             // The current code is asked first and the new one second, and command 246 carries
             // them in that order, four bytes each.
             return Steps{Ok(), Enter(L"00-00-00-00"), Enter(L"12-34-AB-CD"), Ok()};
         },
         {L"entry change_protect_code_1", L"entry change_protect_code_2",
          L"message protect_code_changed_message"},
         {{246, {0, 0, 0, 0, 0x12, 0x34, 0xAB, 0xCD}}}},
        {"the old code no longer unlocks",
         dtm::kToggleWriteProtect,
         nullptr,
         [] {
             return Steps{Ok(), Enter(L"00-00-00-00"), Enter(L"1"), Ok()};
         },
         {L"entry toggle_write_protect_1", L"list toggle_write_protect_2", kEnded},
         {{247, {0, 0, 0, 0, 1}}},
         EndedForAccessRestricted()},
        {"the new code unlocks",
         dtm::kToggleWriteProtect,
         nullptr,
         [] {
             // Uses the code set by the second case, so it succeeds only after that one has run.
             return Steps{Ok(), Enter(L"12-34-AB-CD"), Enter(L"1")};
         },
         {L"entry toggle_write_protect_1", L"list toggle_write_protect_2"},
         {{247, {0x12, 0x34, 0xAB, 0xCD, 1}}}},
    };
    // Clears the protection before the first case runs; otherwise the 1 expected at the end could
    // be left from the start.
    Transmitter().SetWriteProtected(false);
    for (const Case& c : cases)
        Check(c);
    EXPECT_EQ(Transmitter().ProtectCode(), std::int32_t(0x1234ABCD));
    EXPECT_EQ(Transmitter().Value("write_protect"), Bytes{1}) << "only the new code set the protection";
    SetProtectCodeProposalSetting(kDefaultProtectCodeProposal);
}

} // namespace
