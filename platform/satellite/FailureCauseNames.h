#pragma once
// Why work with the device failed: the one table of causes the DTM and its
// user interfaces share. It sits here, below both, as the notification codes
// do. For each cause it decides what became of the request, whether the
// connection is told lost, the name the cause has in a write's outcome
// (WriteFailed, 552), and the words every road tells it in: the cause's own
// sentence, and after it the sentence of what became of the request on the
// road that failed (a value written, a raw command, a method's last
// command). The frame's message, the dialog, the online control, a method's
// end and a transfer all tell a cause in these words, each in its own frame
// (which value, which method, which command).
// Thread: any; values and pure functions.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

enum class FailureCause {
    None,
    Cancelled,         // taken off the queue by a cancel
    Released,          // the release of the communication came before anything was sent
    WindowGone,        // the window that showed the work (a method's pages) went before it ended
    ConnectionLost,    // no connection to send on; after it, why it ended where work needed first met it
    NoCommunication,   // no communication to connect through: none given, or dropped unprepared
    NotConnected,      // the frame did not open the connection asked for: refused, failed or answered so
    DeviceNotChecked,  // the device on the connection is not confirmed
    FrameRefused,      // the frame's request call failed or was refused: nothing went out
    ValuesNotRead,     // what the device holds for values a command carries and needs could not be read
    UnitChanged,       // the device's unit changed since the number was entered or stored: it means another amount
    UnitNotHeld,       // the number was entered under a unit the device was not known to hold, nor holds
    ActionFailed,      // the action run before a write failed: nothing went out
    NoAnswer,          // sent, and no answer came in time (the DTM's or the frame's time-out)
    ConnectionAborted, // sent, and the connection ended before its answer came
    ReleasedOnItsWay,  // sent, and the release of the communication ended the wait for its answer
    AnswerLost,        // sent, and the answer was lost on its way back
    RequestDamaged,    // sent, and the device answered that the request reached it damaged
    FrameFailed,       // sent, and the frame answered with an error of its own
    IncompleteReply,   // a write's reply lacks the value the device set
    ReplyCut,          // a read's reply lacks some of the values it carries
    UnitKeptChanging,  // the device's unit changed while an upload read values in it, again at each read anew
    Refused,           // the device refused it with a code its command does not list
    // The device refused it with a code its command lists: the reason is the
    // code's description.
    RefusedByListedCode,
    // The device answered that it lacks the command (HART's common code 64,
    // which its table does not list): the reason is the command's number.
    NotImplemented,
    // The device answered and reported a status the work ends for (a
    // malfunction): the reason names its bits as the description does.
    // Nothing is said of the command: the device may have carried it out.
    DeviceStatus,
    // The same status beside the code that says the device carried the command out.
    DeviceStatusAfterItRan,
    Failed, // any other failure
};

// What became of the request that failed.
enum class RequestFate {
    Unsaid,         // the failure says nothing of it
    NotSent,        // nothing went out
    OutcomeUnknown, // it went out, and whether the device acted on it is not known
    Answered,       // the device answered it: it was not carried out
    CarriedOut,     // the device answered that it carried it out
};

// Where the reason a failure came with stands in the cause's words.
enum class ReasonPlace {
    None,       // the words say it all
    InWords,    // a short token in the words' "%s": the frame's result or error name, a code's description
    AfterWords, // a sentence of its own after the words: the identity check's finding, the read's failure
    IsWords,    // the reason is the words: a sentence made where it failed
    // A sentence of its own in place of the words where one came: how a
    // connection ended under the work that needed it first.
    ReplacesWords,
};

struct FailureCauseRow {
    FailureCause cause;
    const wchar_t* name; // in a write's outcome (552)
    RequestFate fate;
    // Told as a lost connection: the connection it used has ended (the DTM
    // ends it itself when the device stops answering), so nothing more goes
    // out before a new one is checked.
    bool connectionLost;
    // Nothing more goes out for the work it stopped: the release, a cancel,
    // the identity gate, a connection lost or never made.
    bool endsTheWork;
    const wchar_t* wordsKey; // the cause's sentence; null when the reason is the words
    ReasonPlace reason;
    const wchar_t* statusKey; // the online control's short text; null: by what became of the value
};

// clang-format off
inline constexpr FailureCauseRow kFailureCauses[] = {
    // cause                             name                     fate                         lost   ends   words                          reason                      status
    {FailureCause::None,                L"",                     RequestFate::Unsaid,         false, false, nullptr,                       ReasonPlace::None,          nullptr},
    {FailureCause::Cancelled,           L"cancelled",            RequestFate::NotSent,        false, true,  L"FAILURE_CANCELLED",          ReasonPlace::None,          L"ONLINEUI_STATUS_WRITE_CANCELLED"},
    {FailureCause::Released,            L"released",             RequestFate::NotSent,        false, true,  L"FAILURE_RELEASED",           ReasonPlace::None,          L"ONLINEUI_STATUS_WRITE_RELEASED"},
    {FailureCause::WindowGone,          L"windowGone",           RequestFate::NotSent,        false, true,  L"FAILURE_WINDOW_GONE",        ReasonPlace::None,          nullptr},
    {FailureCause::ConnectionLost,      L"connectionLost",       RequestFate::NotSent,        true,  true,  L"FAILURE_CONNECTION_LOST",    ReasonPlace::ReplacesWords, L"ONLINEUI_STATUS_CONNECTION_LOST"},
    {FailureCause::NoCommunication,     L"noCommunication",      RequestFate::NotSent,        false, true,  L"FAILURE_NO_COMMUNICATION",   ReasonPlace::None,          L"ONLINEUI_STATUS_NO_COMMUNICATION"},
    {FailureCause::NotConnected,        L"notConnected",         RequestFate::NotSent,        false, true,  L"FAILURE_NOT_CONNECTED",      ReasonPlace::InWords,       L"ONLINEUI_STATUS_NOT_CONNECTED"},
    {FailureCause::DeviceNotChecked,    L"deviceNotChecked",     RequestFate::NotSent,        false, true,  L"FAILURE_DEVICE_NOT_CHECKED", ReasonPlace::AfterWords,    L"ONLINEUI_STATUS_DEVICE_NOT_CHECKED"},
    {FailureCause::FrameRefused,        L"frameRefused",         RequestFate::NotSent,        false, false, L"FAILURE_FRAME_REFUSED",      ReasonPlace::InWords,       L"ONLINEUI_STATUS_FRAME_REFUSED"},
    {FailureCause::ValuesNotRead,       L"valuesNotRead",        RequestFate::NotSent,        false, false, nullptr,                       ReasonPlace::IsWords,       L"ONLINEUI_STATUS_VALUES_NOT_READ"},
    {FailureCause::UnitChanged,         L"unitChanged",          RequestFate::NotSent,        false, false, L"FAILURE_UNIT_CHANGED",       ReasonPlace::None,          L"ONLINEUI_STATUS_UNIT_CHANGED"},
    {FailureCause::UnitNotHeld,         L"unitNotHeld",          RequestFate::NotSent,        false, false, nullptr,                       ReasonPlace::IsWords,       L"ONLINEUI_STATUS_UNIT_NOT_HELD"},
    {FailureCause::ActionFailed,        L"actionFailed",         RequestFate::NotSent,        false, false, L"FAILURE_ACTION_FAILED",      ReasonPlace::None,          L"ONLINEUI_STATUS_ACTION_FAILED"},
    {FailureCause::NoAnswer,            L"noAnswer",             RequestFate::OutcomeUnknown, true,  true,  L"FAILURE_NO_ANSWER",          ReasonPlace::None,          L"ONLINEUI_STATUS_NO_ANSWER"},
    {FailureCause::ConnectionAborted,   L"connectionAborted",    RequestFate::OutcomeUnknown, true,  true,  L"FAILURE_CONNECTION_ABORTED", ReasonPlace::None,          L"ONLINEUI_STATUS_CONNECTION_ABORTED"},
    {FailureCause::ReleasedOnItsWay,    L"releasedOnItsWay",     RequestFate::OutcomeUnknown, false, true,  L"FAILURE_RELEASED_ON_ITS_WAY",ReasonPlace::None,          L"ONLINEUI_STATUS_RELEASED_ON_ITS_WAY"},
    {FailureCause::AnswerLost,          L"answerLost",           RequestFate::OutcomeUnknown, false, false, L"FAILURE_ANSWER_LOST",        ReasonPlace::None,          nullptr},
    {FailureCause::RequestDamaged,      L"requestDamaged",       RequestFate::OutcomeUnknown, false, false, L"FAILURE_REQUEST_DAMAGED",    ReasonPlace::None,          nullptr},
    {FailureCause::FrameFailed,         L"frameFailed",          RequestFate::OutcomeUnknown, false, false, L"FAILURE_FRAME_FAILED",       ReasonPlace::InWords,       nullptr},
    {FailureCause::IncompleteReply,     L"incomplete",           RequestFate::OutcomeUnknown, false, false, L"FAILURE_REPLY_INCOMPLETE",   ReasonPlace::None,          nullptr},
    {FailureCause::ReplyCut,            L"replyCut",             RequestFate::Answered,       false, false, L"FAILURE_REPLY_CUT",          ReasonPlace::None,          L"ONLINEUI_STATUS_WRITE_FAILED"},
    {FailureCause::UnitKeptChanging,    L"unitKeptChanging",     RequestFate::Unsaid,         false, false, L"FAILURE_UNIT_KEPT_CHANGING", ReasonPlace::None,          nullptr},
    {FailureCause::Refused,             L"refused",              RequestFate::Answered,       false, false, nullptr,                       ReasonPlace::IsWords,       L"ONLINEUI_STATUS_REASON_AT_FIELD"},
    {FailureCause::RefusedByListedCode, L"refusedByListedCode",  RequestFate::Answered,       false, false, L"FAILURE_REFUSED",            ReasonPlace::InWords,       L"ONLINEUI_STATUS_REFUSED"},
    {FailureCause::NotImplemented,      L"notImplemented",       RequestFate::Answered,       false, false, L"FAILURE_NOT_IMPLEMENTED",    ReasonPlace::InWords,       L"ONLINEUI_STATUS_REASON_AT_FIELD"},
    {FailureCause::DeviceStatus,        L"deviceStatus",         RequestFate::Unsaid,         false, false, L"FAILURE_DEVICE_STATUS",      ReasonPlace::InWords,       L"ONLINEUI_STATUS_WRITE_FAILED"},
    {FailureCause::DeviceStatusAfterItRan, L"deviceStatusAfterItRan", RequestFate::CarriedOut, false, false, L"FAILURE_DEVICE_STATUS",    ReasonPlace::InWords,       L"ONLINEUI_STATUS_WRITE_FAILED"},
    {FailureCause::Failed,              L"failed",               RequestFate::Unsaid,         false, false, L"FAILURE_EXCHANGE_FAILED",    ReasonPlace::None,          L"ONLINEUI_STATUS_WRITE_FAILED"},
};
// clang-format on

// The roads whose words say what became of the request after the cause's
// sentence; a read, the identity check, a printout and a transfer's own
// check say nothing more (nothing they send changes the device).
enum class FailureRoad {
    Read,    // a value read, the identity check, a printout's look at the device
    Write,   // a value written, online or by a download
    Command, // a raw command a user interface asked for
    Method,  // the last command of a device method
};

struct FailureRoadRow {
    FailureRoad road;
    const wchar_t* notSentKey;        // null: the cause's words say it
    const wchar_t* outcomeUnknownKey; // null: nothing to add
    // A method's end says whether its last command was carried out, as the
    // device answered it; null: the road's own frame says what became of it.
    const wchar_t* notCarriedOutKey;
    const wchar_t* carriedOutKey;
};

// clang-format off
inline constexpr FailureRoadRow kFailureRoads[] = {
    {FailureRoad::Read,    nullptr,                    nullptr,                           nullptr,                            nullptr},
    {FailureRoad::Write,   L"FAILURE_WRITE_NOT_SENT",   L"FAILURE_WRITE_OUTCOME_UNKNOWN",   nullptr,                            nullptr},
    {FailureRoad::Command, L"FAILURE_COMMAND_NOT_SENT", L"FAILURE_COMMAND_OUTCOME_UNKNOWN", nullptr,                            nullptr},
    {FailureRoad::Method,  L"FAILURE_METHOD_NOT_SENT",  L"FAILURE_METHOD_OUTCOME_UNKNOWN",  L"FAILURE_METHOD_NOT_CARRIED_OUT", L"FAILURE_METHOD_CARRIED_OUT"},
};
// clang-format on

// The cause's row; Failed's for a cause the table lacks.
constexpr const FailureCauseRow& RowOf(FailureCause cause) {
    const auto* found = std::ranges::find(kFailureCauses, cause, &FailureCauseRow::cause);
    return found != std::end(kFailureCauses) ? *found : kFailureCauses[std::size(kFailureCauses) - 1];
}

// The cause's name; "failed" for one the table lacks.
constexpr const wchar_t* NameOf(FailureCause cause) {
    return RowOf(cause).name;
}

// The cause of the name; none for a name the table lacks.
inline std::optional<FailureCause> CauseNamed(std::wstring_view name) {
    if (name.empty())
        return std::nullopt;
    const auto* found =
        std::ranges::find_if(kFailureCauses, [&](const FailureCauseRow& row) { return row.name == name; });
    if (found == std::end(kFailureCauses))
        return std::nullopt;
    return found->cause;
}

// The words of a cause with the reason it came with, in the texts `text`
// gives for a key (the DTM's language table, or a user interface's copy of it).
template <class TextOfKey>
std::wstring CauseWords(FailureCause cause, const std::wstring& reason, const TextOfKey& text) {
    const FailureCauseRow& row = RowOf(cause);
    if (row.reason == ReasonPlace::IsWords || !row.wordsKey ||
        (row.reason == ReasonPlace::ReplacesWords && !reason.empty()))
        return reason;
    std::wstring words = text(row.wordsKey);
    if (row.reason == ReasonPlace::InWords) {
        // Replaced as it stands: a reason is never read as a format.
        if (const std::size_t at = words.find(L"%s"); at != std::wstring::npos)
            words.replace(at, 2, reason);
    } else if (row.reason == ReasonPlace::AfterWords && !reason.empty()) {
        words += L' ';
        words += reason;
    }
    return words;
}

// The words of a cause on a road: the cause's words, then what became of
// the request there.
template <class TextOfKey>
std::wstring FailureWords(FailureRoad road, FailureCause cause, const std::wstring& reason,
                          const TextOfKey& text) {
    std::wstring words = CauseWords(cause, reason, text);
    const auto* found = std::ranges::find(kFailureRoads, road, &FailureRoadRow::road);
    if (found == std::end(kFailureRoads))
        return words;
    const RequestFate fate = RowOf(cause).fate;
    const wchar_t* key = fate == RequestFate::NotSent          ? found->notSentKey
                         : fate == RequestFate::OutcomeUnknown ? found->outcomeUnknownKey
                         : fate == RequestFate::Answered       ? found->notCarriedOutKey
                         : fate == RequestFate::CarriedOut     ? found->carriedOutKey
                                                               : nullptr;
    if (key) {
        if (!words.empty())
            words += L' ';
        words += text(key);
    }
    return words;
}
