// A device method's page entries as edits of the method's run, beside the
// windows' own edits of the same values.
#include "TransmitterServices.h"

namespace {

using namespace transmitter_services;

// A device method's pages answered on the frame's thread, where the answer
// may act as a window would before it answers.
class MethodPageEntries : public HeldValuesAroundWrites {
protected:
    static constexpr LONG kUnit = 14;
    static constexpr LONG kKindOfTrim = 79;
    static constexpr std::uint8_t kResetTrim = 138;
    static constexpr std::uint8_t kLowerSensorTrim = 131;
    // The answer to the page shown `index`-th in the run; empty: unanswered.
    using Answer = std::function<std::wstring(std::size_t index, const std::wstring& page)>;

    // Runs the method to its end, its pages answered by `answer`.
    void RunMethod(const wchar_t* method, Answer answer) {
        const auto ends = [&] { return std::ranges::count(MethodNotifications(0), L"5001"); };
        const auto before = ends();
        // A method that asks on and on is cancelled.
        constexpr std::size_t kMostPages = 30;
        auto next = std::make_shared<std::atomic<std::size_t>>(0);
        Ui().AnswerPagesWith([answer = std::move(answer), next](const std::wstring& page) {
            const std::size_t index = (*next)++;
            return index < kMostPages ? answer(index, page) : std::wstring(L"cancel");
        });
        ASSERT_EQ(FromInterface([&] { return Ui().CallMethod(method); }), L"TRUE");
        for (int round = 0; round < 2000 && ends() == before; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Ui().AnswerPages({});
        EXPECT_GT(ends(), before) << "the method ended";
        EXPECT_LT(next->load(), kMostPages) << "the method asked on and on";
        WaitUntilSettled();
    }
    // The entry page answered with `value` entered.
    static std::wstring Entered(const std::wstring& page, const wchar_t* value) {
        XmlDocument document;
        if (!document.LoadXml(page))
            return L"click ok";
        if (const XmlNode entry = document.SelectSingleNode(L"//Response/Value"))
            entry.SetAttribute(L"value", value);
        if (const XmlNode response = document.SelectSingleNode(L"//Response"))
            response.SetAttribute(L"clicked", L"ok");
        return document.Xml();
    }
    // On the frame's thread: the value typed with no write asked for.
    void TypeOnly(LONG id, const wchar_t* typed) {
        Bstr answer;
        EXPECT_EQ(Access()->SetEngineeringValue(2, id, Bstr(typed).Get(), answer.Put()), S_OK);
        EXPECT_EQ(answer.Str(), L"");
    }
};

// A method page's entry is the engineer's edit of the method's run: the
// method's command sends it, and it ends with the run, the online set then
// holding what the device told, or what it held when the method ended before
// sending it. A kind of trim a window typed while the method's first page
// was shown stays that window's: the online set shows it again after the
// run, and the window's write, asked before or after, sends it, never the
// method's entry. A window's write cancelled, or refused by the full queue,
// while the entry hides its edit ends that edit alone: the method's command
// still sends the entry, and the set shows no more of the window's edit.
TEST_F(MethodPageEntries, AMethodPagesEntryEndsWithItsRunAndLeavesAWindowsEditToItsOwnWrite) {
    enum class Window { None, TypesWithoutWrite, TypesAndWrites, WriteCancelled, WriteRefused };
    const struct {
        const char* name;
        Window window;
        bool cancelledAfterTheEntry; // before the method's command
    } cases[] = {
        {"no window's edit, the method cancelled before its command", Window::None, true},
        {"no window's edit", Window::None, false},
        {"a window's edit with no write asked", Window::TypesWithoutWrite, false},
        {"a window's edit with no write asked, the method cancelled", Window::TypesWithoutWrite, true},
        {"a window's edit whose write waits", Window::TypesAndWrites, false},
        {"a window's write cancelled under the entry", Window::WriteCancelled, false},
        {"a window's write cancelled under the entry, the method cancelled", Window::WriteCancelled, true},
        {"a window's write refused under the entry", Window::WriteRefused, false},
        {"a window's write refused under the entry, the method cancelled", Window::WriteRefused, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_transmitter.SetValue("kind_of_trim", {0});
        WaitUntilSettled();
        const std::wstring held = OnlineValue(kKindOfTrim);
        const std::size_t sent = Sent(kResetTrim);
        const std::size_t before = OutcomesSoFar();
        const Answer answer = [this, window = c.window, cancelled = c.cancelledAfterTheEntry](
                                  std::size_t index, const std::wstring& page) {
            const bool typesOnly = window == Window::TypesWithoutWrite || window == Window::WriteRefused;
            if (index == 0 && typesOnly)
                TypeOnly(kKindOfTrim, L"1");
            else if (index == 0 && window != Window::None)
                Type(kKindOfTrim, L"1");
            if (index == 1)
                return Entered(page, L"2");
            if (index == 2 && window == Window::WriteCancelled) {
                VARIANT_BOOL done = VARIANT_FALSE;
                EXPECT_EQ(Access()->CancelParameterWrites(Bstr(L"").Get(), VARIANT_TRUE, &done), S_OK);
                EXPECT_EQ(done, VARIANT_TRUE);
            } else if (index == 2 && window == Window::WriteRefused) {
                AskRefused(kKindOfTrim);
            }
            return std::wstring(index == 2 && cancelled ? L"cancel" : L"click ok");
        };
        ASSERT_NO_FATAL_FAILURE(RunMethod(L"reset_factory_trim_method", answer));
        const bool windowWrites = c.window == Window::TypesWithoutWrite || c.window == Window::TypesAndWrites;
        if (windowWrites) {
            EXPECT_EQ(OnlineValue(kKindOfTrim), L"1") << "the window's edit shows again";
        }
        if (c.window == Window::TypesWithoutWrite)
            OnFrame([&] { EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(kKindOfTrim)), L"TRUE"); });
        if (windowWrites) {
            EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
        } else if (c.window == Window::WriteCancelled) {
            EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
        }
        WaitUntilSettled();
        std::vector<fixtures::Bytes> expected;
        if (!c.cancelledAfterTheEntry)
            expected.push_back({2});
        if (windowWrites)
            expected.push_back({1});
        EXPECT_EQ(Requests(kResetTrim, sent), expected);
        const std::uint8_t device = windowWrites ? 1 : c.cancelledAfterTheEntry ? 0 : 2;
        EXPECT_EQ(m_transmitter.Value("kind_of_trim"), fixtures::Bytes{device});
        EXPECT_EQ(OnlineValue(kKindOfTrim),
                  !windowWrites && c.cancelledAfterTheEntry ? held : std::to_wstring(device));
    }
}

// A command that no write gave its values carries, for a value an edit waits
// with, what the device holds, never that edit: the lower sensor trim's
// command 131 carries the unit, which a window typed while the method's first
// page was shown (its write asked for, or not); the window's edit stays its
// own. A raw command 35 carries the lower range value the device holds, not
// one typed with no write asked for.
TEST_F(MethodPageEntries, ACommandWithoutAWritesValuesCarriesWhatTheDeviceHoldsForAnotherEdit) {
    const fixtures::Bytes deviceUnit = m_transmitter.Value("pressureUnits");
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "the unit's write waits" : "no write of the unit asked");
        WaitUntilSettled();
        const std::size_t trims = Sent(kLowerSensorTrim);
        const std::size_t before = OutcomesSoFar();
        const Answer answer = [this, written](std::size_t index, const std::wstring& page) {
            if (index == 0 && written)
                Type(kUnit, L"7");
            else if (index == 0)
                TypeOnly(kUnit, L"7");
            if (page.find(L"Delay for ") != std::wstring::npos)
                return std::wstring(L"cancel");
            if (page.find(L"tag=\"15\"") != std::wstring::npos)
                return Entered(page, L"1.5");
            return std::wstring(L"click ok");
        };
        ASSERT_NO_FATAL_FAILURE(RunMethod(L"sensor_a_lower_sensor_trim", answer));
        const std::vector<fixtures::Bytes> sent = Requests(kLowerSensorTrim, trims);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_GE(sent[0].size(), 2u);
        EXPECT_EQ(sent[0][1], deviceUnit.at(0)) << "the unit the device holds";
        if (written) {
            EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
            WaitUntilSettled();
            EXPECT_EQ(m_transmitter.Value("pressureUnits"), fixtures::Bytes{7});
            m_transmitter.SetValue("pressureUnits", deviceUnit);
            Read(kUnit, L"v1");
        } else {
            EXPECT_EQ(OnlineValue(kUnit), L"7") << "the window's edit stays";
            EXPECT_EQ(m_transmitter.Value("pressureUnits"), deviceUnit);
            Read(kUnit, L"v1");
        }
        WaitUntilSettled();
    }

    const std::size_t raws = Sent(kWriteRange);
    const float lower = m_transmitter.FloatValue("lowerRange_value");
    OnFrame([&] { TypeOnly(kLowerRange, L"5"); });
    EXPECT_EQ(FromInterface([&] {
                  return Ui().EditAction(2, 14,
                                         L"<CommandIdentifier commandNumber='35' commandTransaction='0'/>");
              }),
              L"TRUE");
    ASSERT_TRUE(WaitForCommand(kWriteRange, raws));
    const std::vector<fixtures::Bytes> sent = Requests(kWriteRange, raws);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 9u);
    EXPECT_EQ(fixtures::Bytes(sent[0].begin() + 5, sent[0].end()), fixtures::FloatBytes(lower));
    EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), lower);
}

// A method's command carries what the method stored, also into a value a
// window typed and asked to write while the method's first page was shown:
// the sensor trims store the trim point (the pressure the device measures)
// and send it. The window's edit stays its own: its write, queued behind the
// method, follows with what the window typed.
TEST_F(MethodPageEntries, AMethodsCommandCarriesWhatTheMethodStoredAndAWindowsEditKeepsItsOwnWrite) {
    constexpr LONG kLowerTrimPoint = 73;
    constexpr LONG kUpperTrimPoint = 74;
    const struct {
        const char* name;
        const wchar_t* method;
        std::uint8_t command;
        LONG trimPoint;
        const char* deviceName;
        float held;     // the device's trim point, which the DTM knows
        float pressure; // the device's pressure: the trim point the method stores
        const wchar_t* typed;
    } cases[] = {
        {"lower trim", L"sensor_a_lower_sensor_trim", kLowerSensorTrim, kLowerTrimPoint,
         "sensor_lower_trim_point", 10.0f, 12.0f, L"3.5"},
        // The method stores what the window's edit shows: its store all the same.
        {"lower trim to what the window typed", L"sensor_a_lower_sensor_trim", kLowerSensorTrim,
         kLowerTrimPoint, "sensor_lower_trim_point", 10.0f, 12.0f, L"12"},
        {"upper trim", L"sensor_a_upper_sensor_trim", 130, kUpperTrimPoint, "sensor_upper_trim_point", 190.0f,
         180.0f, L"5.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_transmitter.SetFloatValue(c.deviceName, c.held);
        m_transmitter.SetFloatValue("pressureValue", c.pressure);
        Read(c.trimPoint, L"v1");
        WaitUntilSettled();
        ASSERT_DOUBLE_EQ(OnlineNumber(c.trimPoint), c.held);
        const std::size_t trims = Sent(c.command);
        const std::size_t before = OutcomesSoFar();
        const Answer answer = [&](std::size_t index, const std::wstring& page) {
            if (index == 0)
                Type(c.trimPoint, c.typed);
            if (page.find(L"Delay for ") != std::wstring::npos)
                return std::wstring(L"cancel");
            if (page.find(L"tag=\"15\"") != std::wstring::npos)
                return Entered(page, L"12");
            return std::wstring(L"click ok");
        };
        ASSERT_NO_FATAL_FAILURE(RunMethod(c.method, answer));
        EXPECT_EQ(Outcomes(before, 1), Texts{L"553"}) << "the window's write";
        WaitUntilSettled();
        const std::vector<fixtures::Bytes> sent = Requests(c.command, trims);
        ASSERT_EQ(sent.size(), 2u) << "the method's command, then the window's write";
        ASSERT_EQ(sent[0].size(), 6u);
        EXPECT_EQ(fixtures::Bytes(sent[0].begin() + 2, sent[0].end()), fixtures::FloatBytes(c.pressure))
            << "what the method stored";
        EXPECT_EQ(fixtures::Bytes(sent[1].begin() + 2, sent[1].end()),
                  fixtures::FloatBytes(std::stof(c.typed)))
            << "what the window typed";
        EXPECT_EQ(m_transmitter.FloatValue(c.deviceName), std::stof(c.typed));
        EXPECT_DOUBLE_EQ(OnlineNumber(c.trimPoint), std::stof(c.typed));
    }
}

// The same for a code: toggle_write_protect stores the protect code it was
// given and sends it with command 247, whatever code a window typed and
// asked to write meanwhile.
TEST_F(MethodPageEntries, TheWriteProtectionMethodSendsTheCodeItStoredNotAWindowsEdit) {
    constexpr LONG kProtectCode = 100;
    constexpr std::uint8_t kWriteProtection = 247;
    const std::size_t sentBefore = Sent(kWriteProtection);
    const Answer answer = [&](std::size_t index, const std::wstring&) {
        if (index == 0)
            Type(kProtectCode, L"7");
        return std::wstring(L"click ok");
    };
    ASSERT_NO_FATAL_FAILURE(RunMethod(L"toggle_write_protect", answer));
    WaitUntilSettled();
    const std::vector<fixtures::Bytes> sent = Requests(kWriteProtection, sentBefore);
    ASSERT_EQ(sent.size(), 2u) << "the method's command, then the window's write";
    // The proposed code, 3C-A7-5E-19, travels most significant byte first.
    ASSERT_EQ(sent[0].size(), 5u);
    EXPECT_EQ(fixtures::Bytes(sent[0].begin(), sent[0].begin() + 4),
              (fixtures::Bytes{0x3C, 0xA7, 0x5E, 0x19}));
    EXPECT_EQ(fixtures::Bytes(sent[1].begin(), sent[1].begin() + 4), (fixtures::Bytes{0, 0, 0, 7}));
}

} // namespace
