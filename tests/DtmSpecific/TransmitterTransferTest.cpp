// This transmitter's description at work against the simulated transmitter:
// upload, download, a unit written with its dependants re-read, the identity
// check and the service lists.
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/HARTIdentificationService.h"
#include "DeviceModel/commands/HARTResponseCode.h"
#include "DeviceModel/services/IDownloadService.h"
#include "DeviceModel/services/IUploadService.h"
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/DeviceModelServicesInitializer.h"
#include "DtmSpecific/TransmitterModel.h"

#include <gtest/gtest.h>

#include "framework/foundation/LanguageSupport.h"
#include "platform/system/Clock.h"

#include <algorithm>
#include <functional>
#include <future>
#include <set>
#include <string>

namespace {

using Commands = std::vector<std::uint8_t>;
using test::TransmitterModel;

// The data set's bytes of the parameter in the order they travel.
std::vector<BYTE> Travelling(CPrimitiveParameter& parameter) {
    // The pointer refers to the parameter's own storage, so the bytes are copied before the
    // reversal below; reversing them in place would change the data set under test.
    const BYTE* raw = parameter.GetRawValue();
    std::vector<BYTE> bytes(raw, raw + parameter.GetValueSize());
    const std::int32_t type = parameter.GetValueType();
    // Types below EPackedAscii are numbers held with the lowest byte first, while HART sends the
    // highest first: 2.5f is held as 00 00 20 40 and travels as 40 20 00 00. Types from
    // EPackedAscii on are compared in the order they are held.
    if (type < EPackedAscii)
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// Each wide character is cut to one char, which suits the ASCII parameter names used as the
// transmitter's keys and the messages printed on a failure.
std::string Narrow(const std::wstring& text) {
    return {text.begin(), text.end()};
}

// Only the write commands, in order.
Commands Writes(const Commands& sent) {
    // A command whose number is missing here is dropped without notice, so a check that nothing
    // was written vouches only for these numbers.
    static const std::set<std::uint8_t> writes = {6, 17, 18, 34, 35, 44, 47, 59, 135, 141, 240, 242};
    Commands result;
    // Repeats are kept: a command sent once for each of its transactions appears that many times,
    // as 135 does in the download test.
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(result),
                 [](std::uint8_t c) { return writes.contains(c); });
    return result;
}

// Googletest builds a new fixture for each test, so data sets, sent commands and the simulated
// transmitter's values start afresh and the tests may run in any order.
class TransmitterTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        // A curve the transmitter holds: x k = k / 20, y k = (k / 20)^2.
        for (int k = 0; k <= 20; ++k) {
            const std::string point = std::to_string(k);
            // The keys run from x0 to x20. Point 2 gets x = 2 / 20 = 0.1, which the upload test
            // expects to see as 10.0 percent, and y = 0.01.
            m_model.Transmitter().SetFloatValue("x" + point, k / 20.0f);
            m_model.Transmitter().SetFloatValue("y" + point, (k / 20.0f) * (k / 20.0f));
        }
        // A long tag of 24 bytes that differs from the text downloaded later, so that finding the
        // new text proves it was written.
        m_model.Transmitter().SetValue("long_tag", std::vector<std::uint8_t>(24, 'L'));
    }
    // The flag starts as true, so a service that reports success without clearing it still counts
    // as failed. Success needs both the return value and a cleared flag.
    bool Upload() {
        bool aborted = true;
        return m_model.m_upload->PerformUploadFromDevice(&aborted) && !aborted;
    }
    // Judged as an upload is. False covers a refusal before the first write as well as a failure
    // on the way, so tests that care which it was look at the commands sent.
    bool Download() {
        bool aborted = true;
        return m_model.m_download->PerformDownloadToDevice(&aborted) && !aborted;
    }
    // The model's name for a parameter, once narrowed, is also the key under which the simulated
    // transmitter keeps its value; the comparisons rely on this.
    std::wstring NameOf(std::int32_t id) { return m_model.m_device.m_lookup.GetNameForID(id); }
    // What the transmitter holds; a value it was never given travels as zeros.
    std::vector<BYTE> Held(const std::string& name, std::size_t width) {
        fixtures::Bytes bytes = m_model.Transmitter().Value(name);
        // Only a value that is absent altogether is filled up to the width. One of the wrong
        // length is returned as it is and makes the comparison fail.
        if (bytes.empty())
            bytes.assign(width, 0);
        return {bytes.begin(), bytes.end()};
    }

    TransmitterModel m_model;
};

TEST_F(TransmitterTransfer, AnUploadLeavesEveryValueAsTheTransmitterHoldsIt) {
    // Without a completed upload the comparisons below would only show default values, so the test
    // stops here.
    ASSERT_TRUE(Upload());
    // The identity check's command 0 also answers the upload's own read of it.
    EXPECT_EQ(m_model.Sent(), (Commands{0, 237, 14, 129, 243, 142, 136, 136, 136, 136, 136, 136, 136, 15, 16,
                                        13, 241, 12, 128}));
    // The commands of the sequence above with repeats removed: 19 were sent, six of them further
    // transactions of 136, which leaves 13 numbers.
    const std::set<std::int32_t> read = {237, 14, 129, 243, 142, 136, 0, 15, 16, 13, 241, 12, 128};
    std::size_t compared = 0;
    for (const dtm::CommandRow& command : dtm::CommandTable()) {
        if (!read.contains(command.number))
            continue;
        for (const dtm::TransactionRow& transaction : command.transactions)
            for (const dtm::ItemRow& item : transaction.response) {
                // An item with a negative id has no parameter to look up, and a masked item
                // carries only part of a value, so neither can be compared byte for byte.
                if (item.parameter < 0 || item.mask != 0)
                    continue;
                const std::string name = Narrow(NameOf(item.parameter));
                const std::vector<BYTE> held = Travelling(m_model.Offline(item.parameter));
                // The transmitter's value is asked for at the width the data set uses, so one it
                // was never given is compared with that many zeros.
                EXPECT_EQ(held, Held(name, held.size())) << name;
                ++compared;
            }
    }
    // Guards against a pass with nothing compared, as would happen if the filters above skipped
    // every item. A parameter listed in several responses counts each time.
    EXPECT_GE(compared, 80u);
    // The text is 21 characters long; whatever follows it in the field is not checked.
    EXPECT_EQ(m_model.Offline(30).GetEngineeringValue().substr(0, 21), L"SIMULATED TRANSMITTER");
    EXPECT_FLOAT_EQ(m_model.Offline(144).GetFloat(), 0.0f);
    EXPECT_EQ(m_model.Offline(121).GetEngineeringValue(), L"10.0"); // x2 = 0.1, shown in percent
}

TEST_F(TransmitterTransfer, ADownloadLeavesTheTransmitterHoldingTheDataSetRangeBeforeUnits) {
    ASSERT_TRUE(Upload());
    // Edits go to the offline data set only. The transmitter keeps its old values until the
    // download, so the checks at the end show what was really sent.
    m_model.Offline(21).SetFloat(2.5f);
    m_model.Offline(35).SetFloat(10.0f);
    m_model.Offline(34).SetFloat(90.0f);
    m_model.Offline(28).SetUInt8(1);
    m_model.Offline(110).SetFloat(0.75f); // x13, transaction 4
    std::wstring error;
    // On failure the conversion leaves its reason in the error text, which is printed with the
    // assertion.
    ASSERT_TRUE(m_model.Offline(96).SetFromEngineeringValue(L"DOWNLOADED LONG TAG", error)) << error;
    m_model.m_device.m_offline.CommitEdit();
    // The list of sent commands grows over the life of the model, so the upload's share is counted
    // here and cut off below.
    const std::size_t before = m_model.Sent().size();

    ASSERT_TRUE(Download());
    const Commands all = m_model.Sent();
    const Commands sent(all.begin() + long(before), all.end());
    // The identity check comes before any write, so a wrong device is found while nothing has been
    // changed.
    EXPECT_EQ(sent.front(), 0);
    // Range command 35 goes out before unit command 44. Although x13 is the only curve point
    // edited, all seven transactions of 135 are written: the download follows its list, not the
    // edits.
    EXPECT_EQ(Writes(sent),
              (Commands{34, 47, 242, 35, 44, 141, 135, 135, 135, 135, 135, 135, 135, 18, 240, 17, 6, 59}));
    auto& device = m_model.Transmitter();
    EXPECT_FLOAT_EQ(device.FloatValue("pressureDampingValue"), 2.5f);
    EXPECT_FLOAT_EQ(device.FloatValue("lowerRange_value"), 10.0f);
    EXPECT_FLOAT_EQ(device.FloatValue("upperRange_value"), 90.0f);
    EXPECT_FLOAT_EQ(device.FloatValue("x13"), 0.75f);
    // This value was not edited, so the 70 that the transmitter held before the upload must still
    // be there.
    EXPECT_EQ(device.Value("filtracja"), (fixtures::Bytes{70}));
    EXPECT_EQ(device.Value("current_alarm"), (fixtures::Bytes{1}));
    const fixtures::Bytes longTag = device.Value("long_tag");
    // The new text has 19 characters; the rest of the field is not compared.
    EXPECT_EQ(std::string(longTag.begin(), longTag.begin() + 19), "DOWNLOADED LONG TAG");
}

TEST_F(TransmitterTransfer, ADataSetNeverReadIsRefusedBeforeAnythingIsWritten) {
    // The tests set their own texts, so the expected messages do not depend on an installed
    // language file. The %s takes the parameter's label.
    GetLanguageSupport().SetText(L"DOWNLOAD_SERVICE_VALUE_OUT_OF_RANGE", L"%s is outside its range");
    GetLanguageSupport().SetText(L"cpu_hardware_major_revision_Label", L"Filter");
    EXPECT_FALSE(Download());
    // Reads may have gone out, such as the identity check; only writes are ruled out.
    EXPECT_TRUE(Writes(m_model.Sent()).empty());
    // The frame hears why, by the parameter's label; the log keeps its name.
    EXPECT_EQ(m_model.m_device.m_notification.Errors(),
              (std::vector<std::wstring>{L"Filter is outside its range"}));
    bool named = false;
    // Other records may be in the log too, so one match anywhere is enough. The message there has
    // the parameter's name added in brackets.
    for (const test::LogRecord& record : m_model.m_device.m_common.logger.records)
        named |= record.detail == L"Filter is outside its range (filtracja)";
    EXPECT_TRUE(named);
    // Its progress display ends.
    const auto reports = m_model.m_device.m_notification.Reports();
    // Calling back() on an empty vector is undefined, so the test must stop here if no progress
    // was reported.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().percentage, 100);
    EXPECT_FALSE(reports.back().show);
    EXPECT_EQ(m_model.Transmitter().Value("filtracja"), (fixtures::Bytes{70}));
}

// Whatever kind of value the data set holds that the user interfaces mark
// refused, the download refuses it before its first write and names it: a
// device that refused a later command would be left partly written.
TEST_F(TransmitterTransfer, ADataSetValueTheUserInterfacesRefuseIsRefusedBeforeAnythingIsWritten) {
    GetLanguageSupport().SetText(L"DOWNLOAD_SERVICE_VALUE_OUT_OF_RANGE", L"%s is refused");
    struct Case {
        const char* name;
        std::int32_t id;
        std::vector<BYTE> bytes; // as the data set holds them
    };
    // Each case spoils one parameter. The damping bytes are held lowest first and form 0x7FC00000,
    // a quiet NaN, which fails every ordinary comparison with a limit and so needs a check of its
    // own.
    const Case cases[] = {
        {"an undescribed unit code", 14, {0xFE}},
        {"a damping that is no number", 21, {0x00, 0x00, 0xC0, 0x7F}},
        {"a date without day and month", 32, {0, 0, 100}},
    };
    // The data set of an engineer who set the filter the factory leaves out of range.
    const BYTE filter = 70;
    // With the factory value left in place each download would be refused for the filter, as in
    // the test before, and the cases below would never be reached.
    m_model.Offline(86).GetValueWrapper()->SetRawData(&filter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CValueWrapper& value = *m_model.Offline(c.id).GetValueWrapper();
        // SetRawData gets a pointer and no length, so a case with too few bytes would be read past
        // its end.
        ASSERT_EQ(value.GetSize(), c.bytes.size());
        // Kept so that the good value can be put back after the case; otherwise the next download
        // would meet two bad values and might name the wrong one.
        const std::vector<BYTE> held(value.GetRawData(), value.GetRawData() + value.GetSize());
        value.SetRawData(c.bytes.data());
        const std::size_t sent = m_model.Sent().size();
        const std::size_t errors = m_model.m_device.m_notification.Errors().size();
        EXPECT_FALSE(Download());
        // Earlier cases have already added to the list, so only commands sent since this download
        // began are searched for writes.
        const Commands all = m_model.Sent();
        EXPECT_TRUE(Writes(Commands(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end())).empty());
        const std::vector<std::wstring> shown = m_model.m_device.m_notification.Errors();
        // Exactly one new message is expected for each refusal, and it must name this case's
        // parameter by its label.
        ASSERT_EQ(shown.size(), errors + 1);
        EXPECT_EQ(shown.back(), GetLanguageText(m_model.Offline(c.id).GetLabel()) + L" is refused");
        value.SetRawData(held.data());
    }
}

// Runs a transfer on its own thread, as the DTM's worker does, while the
// manual clock moves on in steps until it has ended.
bool RunAdvancing(ManualClock& clock, const std::function<bool()>& transfer) {
    // The launch policy matters: a deferred task would run only inside get(), its status would
    // never become ready, and the loop below would not end.
    auto running = std::async(std::launch::async, transfer);
    // Each round waits at most 1 ms of real time and then moves the clock by 500 ms, so a wait of
    // 2000 ms on that clock is over after about four rounds.
    while (running.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        clock.Advance(500);
    // An exception thrown by the transfer is passed on here, to the test's own thread.
    return running.get();
}

// However the transfer's first exchange fails, the frame is told the cause in
// its own words (for a lost connection, how it ended), and its progress
// display ends.
TEST_F(TransmitterTransfer, AFailedTransferTellsTheFrameItsOwnCause) {
    using fixtures::FrameBehaviour;
    using fixtures::FrameRequest;
    // A known pattern, so that the cause can be looked for after the colon at the end of the
    // message.
    GetLanguageSupport().SetText(L"ERROR_READING_PARAM_BECAUSE", L"Reading %s: %s");
    struct Case {
        const char* name;
        // Called before each transfer, not once per case, because the loop resets the transmitter
        // after every run.
        std::function<void(TransmitterModel&)> arrange;
        const wchar_t* textKey;
        // False limits the case to the upload, whose failed read produces the message looked for.
        bool download;
        bool inReadMessage = false; // the text is the reason within the failed read's message
    };
    const Case cases[] = {
        // A communication status as any other command's reply: the request
        // reached the device damaged; not a lost connection.
        {"parity error", [](TransmitterModel& m) { m.Transmitter().SetCommunicationError(0xC0); },
         L"FAILURE_REQUEST_DAMAGED", true},
        {"the frame fails the request",
         [](TransmitterModel& m) {
             m.m_link.m_frame.Script(FrameRequest::Transaction, FrameBehaviour::Fail);
         },
         L"FAILURE_FRAME_REFUSED", true},
        {"the frame aborts",
         [](TransmitterModel& m) {
             m.m_link.m_frame.Script(FrameRequest::Transaction, FrameBehaviour::AbortInstead);
         },
         L"FAILURE_CONNECTION_ABORTED", true},
        {"a CommunicationError answer",
         [](TransmitterModel& m) {
             m.m_link.m_frame.Script(FrameRequest::Transaction, FrameBehaviour::CommunicationError);
         },
         L"FAILURE_NO_ANSWER", true},
        {"a silent device", [](TransmitterModel& m) { m.Transmitter().SetSilent(true); },
         L"FAILURE_NO_ANSWER", true},
        {"access restricted",
         [](TransmitterModel& m) { m.Transmitter().AnswerResponseCode(fixtures::kRcAccessRestricted, 1); },
         L"IDENTITY_ACCESS_RESTRICTED", true},
        {"busy", [](TransmitterModel& m) { m.Transmitter().AnswerResponseCode(fixtures::kRcBusy, 1); },
         L"IDENTITY_DEVICE_BUSY", true},
        {"busy after the identity", [](TransmitterModel& m) { m.Transmitter().AnswerBusy(1000); },
         L"COMMUNICATION_HART_RETRIES_EXCEEDED", false, true},
        {"another device", [](TransmitterModel& m) { m.Transmitter().SetValue("device_type", {122}); },
         L"ERROR_CONNECTED_DEVICE", true},
    };
    // The case with another device overwrites this value, so the original is kept to put back
    // after each run.
    const fixtures::Bytes deviceType = m_model.Transmitter().Value("device_type");
    // Starting from the present tick count avoids a jump in time when the manual clock is
    // installed. It is declared before the scoped installer, which is therefore destroyed first
    // and never outlives it.
    ManualClock clock(GetTickCount());
    const ScopedClock scoped(clock);
    for (const Case& c : cases) {
        for (const bool upload : {true, false}) {
            if (!upload && !c.download)
                continue;
            SCOPED_TRACE(std::string(c.name) + (upload ? " upload" : " download"));
            const std::size_t before = m_model.m_device.m_notification.Errors().size();
            c.arrange(m_model);
            // Timeouts and retry waits measured on the manual clock end only because the helper
            // moves it; called directly, such a transfer could wait for ever.
            EXPECT_FALSE(RunAdvancing(clock, [&] { return upload ? Upload() : Download(); }));
            const std::vector<std::wstring> errors = m_model.m_device.m_notification.Errors();
            // Earlier runs have left their messages in the list. The first new one is judged, and
            // later ones are allowed.
            ASSERT_GT(errors.size(), before);
            if (c.inReadMessage) {
                // Only the end is compared, as the message also names the parameter whose read
                // failed.
                EXPECT_TRUE(errors[before].ends_with(L": " + GetLanguageText(c.textKey)))
                    << Narrow(errors[before]);
            } else {
                EXPECT_EQ(errors[before], GetLanguageText(c.textKey));
            }
            const auto reports = m_model.m_device.m_notification.Reports();
            ASSERT_FALSE(reports.empty());
            EXPECT_EQ(reports.back().percentage, 100);
            EXPECT_FALSE(reports.back().show);

            // Every run starts from a healthy transmitter; a failure left over from one case would
            // hide the cause that the next one expects.
            m_model.Transmitter().SetCommunicationError(0);
            m_model.Transmitter().SetSilent(false);
            m_model.Transmitter().AnswerBusy(0);
            m_model.Transmitter().AnswerResponseCode(0, 0);
            m_model.Transmitter().SetValue("device_type", deviceType);
        }
    }
}

TEST_F(TransmitterTransfer, WritingTheUnitReReadsItsDependants) {
    // Parameter 14 is the pressure unit. The new value is set in the online data set first, and
    // WriteParameter then sends it from there.
    m_model.Online(14).SetUInt8(7);
    m_model.m_device.m_service.WriteParameter(14, true);
    const Commands sent = m_model.Sent();
    // Both front() and begin() + 1 below need at least one command.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), 44);
    // Compared as a set, since neither the order of the re-reads nor a repeat matters, only which
    // commands were used.
    EXPECT_EQ(std::set<std::uint8_t>(sent.begin() + 1, sent.end()), (std::set<std::uint8_t>{1, 14, 15, 129}));
    EXPECT_EQ(m_model.Transmitter().Value("pressureUnits"), (fixtures::Bytes{7}));
    // Each of these is four bytes wide, so a value the transmitter was never given is compared
    // with four zeros.
    for (std::int32_t id : {15, 18, 19, 35, 34, 20, 74, 73})
        EXPECT_EQ(Travelling(m_model.Online(id)), Held(Narrow(NameOf(id)), 4)) << id;

    // The count is taken after the re-reads so that they are not mistaken for traffic caused by
    // the read-only parameter.
    const std::size_t before = m_model.Sent().size();
    m_model.m_device.m_service.WriteParameter(24, true); // read only: nothing goes out
    EXPECT_EQ(m_model.Sent().size(), before);
}

TEST_F(TransmitterTransfer, RefusedWritesAreReportedWithTheCommandsOwnClass) {
    struct Refusal {
        std::int32_t parameter;
        float value;
        const wchar_t* info;
    };
    // Each value is one the transmitter refuses, and the rows cover two response code types, 3 and
    // 6. The info is a fragment of the notification, searched for within the longer text.
    const Refusal rows[] = {
        {35, 300.0f,
         L"commandNumber=\"35\" commandTransaction=\"0\" responseCode=\"9\" responseCodeType=\"3\" "
         L"responseCodeDescription=\"##lower_range_value_too_high\""},
        {21, 100.0f,
         L"commandNumber=\"34\" commandTransaction=\"0\" responseCode=\"3\" responseCodeType=\"3\" "
         L"responseCodeDescription=\"##passed_parameter_too_large\""},
        {100, 1.0f,
         L"commandNumber=\"247\" commandTransaction=\"0\" responseCode=\"16\" responseCodeType=\"6\" "
         L"responseCodeDescription=\"##access_restricted\""},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.parameter);
        // Parameter 100 holds an integer, so the row's float is converted; the other two are
        // floats.
        if (row.parameter == 100)
            m_model.Online(row.parameter).SetInt32(static_cast<std::int32_t>(row.value));
        else
            m_model.Online(row.parameter).SetFloat(row.value);
        // The call may throw on a refusal or return. Either is accepted here, because the test
        // judges the notification alone.
        try {
            m_model.m_device.m_service.WriteParameter(row.parameter, false);
        } catch (...) {
        }
        // The snapshot still holds the notifications of earlier rows, so the last one with code
        // 551 is taken. Had the present row sent none, the text left from the row before would not
        // contain this row's info.
        std::wstring last;
        for (const test::Notification& n : m_model.m_device.m_ui.Snapshot())
            if (n.code == 551)
                last = n.text;
        EXPECT_NE(last.find(row.info), std::wstring::npos) << Narrow(last);
    }
    // The refused 300 and 100 must not have reached the transmitter's values.
    EXPECT_FLOAT_EQ(m_model.Transmitter().FloatValue("lowerRange_value"), 0.0f);
    EXPECT_FLOAT_EQ(m_model.Transmitter().FloatValue("pressureDampingValue"), 0.5f);
}

// Every warning the transmitter's command table lists, on a reply that
// carries data: a write's warning ("set to nearest possible value") comes
// with the value the device set, which is stored as answered; a read's
// ("update failure", "update in progress") says the values are not current,
// so they stay as they were and are marked unavailable.
TEST_F(TransmitterTransfer, AWarningStoresTheValueAWriteSetButLeavesAReadsValuesUnavailable) {
    // The same byte throughout reads alike in either byte order, and four of them form the
    // ordinary float 0x3F3F3F3F, about 0.747, not a NaN.
    constexpr std::uint8_t kReplyByte = 0x3F;
    CCommandSelector& selector = *m_model.m_device.m_service.GetCommandSelector();
    // Collects the commands really exercised. The loop skips whatever does not fit, so without the
    // check at the end it could pass having tried nothing.
    std::set<std::int32_t> tried;
    for (const dtm::CommandRow& command : dtm::CommandTable()) {
        // Commands without a role for the selector cannot be reached by reading or writing a
        // parameter.
        if (command.role == dtm::SelectorRole::None)
            continue;
        const bool write = command.role == dtm::SelectorRole::Write;
        // A whole value, shown and not write-only, that this command reads or
        // writes for the selector.
        const auto sentFor = [&](const dtm::ItemRow& item) {
            if (item.parameter < 0 || item.mask != 0 || !item.selected)
                return false;
            const CPrimitiveParameter& value = m_model.Online(item.parameter);
            // Several commands may carry the same parameter, so the selector must name this very
            // command for the direction being tested; otherwise the service would send another and
            // the altered reply would never be seen.
            return value.IsVisible() &&
                   value.GetHandling() !=
                       (write ? CPrimitiveParameter::kReadOnly : CPrimitiveParameter::kWriteOnly) &&
                   selector.GetCommandIdentifierForParameter(item.parameter, write).GetCommandNumber() ==
                       command.number;
        };
        // Only the first transaction is searched, so the parameter found is one that its reply
        // carries.
        const auto& items = command.transactions.front().response;
        const auto found = std::find_if(items.begin(), items.end(), sentFor);
        // With no suitable parameter the id is -1, and every response code of the command is then
        // skipped.
        const std::int32_t id = found == items.end() ? -1 : found->parameter;
        for (const dtm::ResponseCodeRow& code : command.responseCodes) {
            if (id < 0 || (code.responseClass != ResponseCodeClass::kMiscellaneousWarning &&
                           code.responseClass != ResponseCodeClass::kDataEntryWarning))
                continue;
            SCOPED_TRACE("command " + std::to_string(command.number) + " code " + std::to_string(code.code));
            tried.insert(command.number);
            // A write sends the device's own value, which it takes.
            if (write)
                m_model.m_device.m_service.ReadParameter(id);
            CPrimitiveParameter& value = m_model.Online(id);
            // Taken before the reply is altered: after a read's warning these bytes must be
            // unchanged.
            const std::vector<BYTE> before = Travelling(value);
            // The filter refers to locals of this loop, so it has to be removed before they go out
            // of scope. Replies to other commands pass through unaltered.
            m_model.Transmitter().SetReplyFilter([&](std::uint8_t number, fixtures::HartReply& reply) {
                if (number != command.number)
                    return;
                reply.status = static_cast<std::uint8_t>(code.code);
                // Filling in place keeps the reply's length, so only its status and content differ
                // from a normal one.
                std::fill(reply.data.begin(), reply.data.end(), kReplyByte);
            });
            if (write)
                m_model.m_device.m_service.WriteParameter(id, false);
            else
                m_model.m_device.m_service.ReadParameter(id);
            m_model.Transmitter().SetReplyFilter({});
            // Shows that the command under test was the last one sent, so the result below comes
            // from its altered reply.
            ASSERT_EQ(m_model.Sent().back(), command.number);
            // Available after a write's warning, unavailable after a read's: the expected flag is
            // therefore the direction itself.
            EXPECT_EQ(value.IsAvailable(), write);
            EXPECT_EQ(Travelling(value), write ? std::vector<BYTE>(before.size(), kReplyByte) : before);
            // A read's warning has just marked the value unavailable; without this the next code
            // would start from that mark and could pass without setting it.
            value.SetAvailable(true);
        }
    }
    // Names the commands that must have been tried, so a table change that adds or drops such a
    // warning shows up here.
    EXPECT_EQ(tried, (std::set<std::int32_t>{1, 2, 3, 34, 48}));
}

// A device model as the services initializer sees it.
struct FakeExport {
    virtual ~FakeExport() = default;
    // An id already present is ignored, so the list keeps the order of first addition and a second
    // run of the initializer does not lengthen it.
    void AddProcessChannelParameter(std::int32_t id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    bool BuildProcessChannels() {
        // Counted so that the test can tell one build after all ids were added from a build for
        // each id.
        ++builds;
        return true;
    }
    std::vector<std::int32_t> ids;
    int builds = 0;
};
// Both services are null unless given, which is also how the test presents a model without
// services. The pointers are not owned.
struct FakeModel {
    IIdentificationService* GetIdentificationService() { return identification; }
    FakeExport* GetExportService() { return exportService; }
    IIdentificationService* identification = nullptr;
    FakeExport* exportService = nullptr;
};
using ServicesInitializer = CDeviceModelServicesInitializerOf<FakeModel, FakeExport>;

TEST_F(TransmitterTransfer, TheIdentityCheckAcceptsOnlyTheExpectedDevice) {
    CHARTIdentificationService identification(&m_model.m_link.m_access);
    FakeExport exportService;
    FakeModel model{&identification, &exportService};
    // Must run before the first check, as it gives the identification service the device to
    // expect; the untouched simulated transmitter is then accepted.
    ServicesInitializer(&model).Initialize();
    EXPECT_TRUE(identification.IsExpectedDeviceTypeConnected());
    struct Case {
        const char* parameter;
        std::uint8_t value;
    };
    // Each case changes a single identity value and leaves the others right, so a refusal can only
    // be due to that one.
    for (const Case& c : {Case{"transmitter_revision", 2}, Case{"device_type", 122}, Case{"device_type", 123},
                          Case{"device_type", 125}, Case{"manufacturer_id", 17}}) {
        SCOPED_TRACE(std::string(c.parameter) + " " + std::to_string(c.value));
        const fixtures::Bytes held = m_model.Transmitter().Value(c.parameter);
        m_model.Transmitter().SetValue(c.parameter, {c.value});
        EXPECT_FALSE(identification.IsExpectedDeviceTypeConnected());
        // Put back at once, or the next case would be refused for this value as well.
        m_model.Transmitter().SetValue(c.parameter, held);
    }
    // The order counts as well as the content, since ids are recorded as they are added.
    EXPECT_EQ(exportService.ids, (std::vector<std::int32_t>{35, 34, 14, 21, 17, 15}));
    EXPECT_EQ(exportService.builds, 1);
    // Services of another kind, or none, are left alone.
    FakeModel none;
    ServicesInitializer(&none).Initialize();
    // A second run over the same model must leave the six ids as they are; the number of builds is
    // not checked again.
    ServicesInitializer(&model).Initialize();
    EXPECT_EQ(exportService.ids.size(), 6u);
}

// Records what the lists receive.
class ListRecorder : public IUploadService, public IDownloadService {
public:
    // The transfer operations are stubs that report failure or nothing, as the initializer is only
    // expected to add ids.
    bool PerformUploadFromDevice(bool*) override { return false; }
    bool PerformDownloadToDevice(bool*) override { return false; }
    bool Cancel(const std::wstring&) override { return false; }
    bool StopForRelease() override { return false; }
    void SetInvokeId(const std::wstring&) override {}
    std::wstring RunFailureReason() const override { return {}; }
    bool PrepareUpload(IUnappliedEdits&) override { return false; }
    std::vector<std::int32_t> ValuesRead() override { return {}; }
    bool PrepareDownload(IUnappliedEdits&) override { return false; }
    // One override serves both interfaces, so upload and download need a recorder each to keep
    // their lists apart. Repeats are recorded too.
    void AddParameterId(std::int32_t id) override { ids.push_back(id); }
    std::vector<std::int32_t> ids;
};

TEST(CommunicationServiceLists, UploadAndDownloadListsInOrder) {
    ListRecorder upload;
    ListRecorder download;
    CCommunicationServiceInitializer(&upload, &download).Initialize();
    // One id stands for each three-point transaction of the curve: x k has id 123 - k, so 123, 120
    // and so on down to 105 are x0, x3 up to x18.
    EXPECT_EQ(upload.ids, (std::vector<std::int32_t>{91,  18, 74, 97, 28, 123, 120, 117, 114, 111, 108,
                                                     105, 4,  37, 38, 2,  96,  30,  1,   102, 58}));
    // The 18 ids match one for one the 18 writes expected in the download test: 21 leads to
    // command 34, and 35 comes before 14 so that the range is written ahead of the unit.
    EXPECT_EQ(download.ids, (std::vector<std::int32_t>{21, 33, 97, 35, 14, 28, 123, 120, 117, 114, 111, 108,
                                                       105, 2, 96, 30, 1, 102}));
    // Without services the failure is logged and goes no further.
    EXPECT_NO_THROW(CCommunicationServiceInitializer(nullptr, nullptr).Initialize());
}

} // namespace
