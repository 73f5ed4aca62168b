#pragma once
// FailureCause: why work with the device failed, decided once where the
// failure happens and carried, unchanged, as the error code of the failure
// (named on the failure where one code stands for several causes, or given
// by the queue, a cancel or a release) to every place that tells
// it: a write's 552, the frame's message, a method's end. What a cause
// means for the work it stopped (whether anything went out, whether the
// device may have acted on it, whether the device is out of reach) and the
// text that tells it stand in one table.
// Thread: any; values and pure functions.
#include "framework/foundation/ErrorCodes.h"

#include <string>

class CBaseException;

enum class FailureCause {
    None,
    Cancelled,         // taken off the queue by a cancel
    Released,          // dropped by a release of the communication
    ConnectionLost,    // no connection to send on
    NoCommunication,   // no communication to connect through: none given by the frame, or released
    DeviceNotChecked,  // the device on the connection is not confirmed
    FrameRefused,      // the frame's request call failed on an open connection
    ValuesNotRead,     // what the device holds for the other values a write carries could not be read
    NoAnswer,          // sent, and no answer came in time, or the wait ended
    ConnectionAborted, // sent, and the connection ended before its answer came
    AnswerLost,        // sent, and the answer was lost on its way back
    IncompleteReply,   // the reply lacks the value the device set
    Refused,           // the device refused it with a code its command does not list
    // The device refused it with a code its command lists: the response
    // code's notification describes it, the reason is its description.
    RefusedByListedCode,
    Failed, // any other failure
};

struct FailureCauseTraits {
    FailureCause cause;
    // The error code that carries the cause; 0 for one a failure never carries.
    WORD code;
    // The cause's name in a write's outcome.
    const wchar_t* name;
    // Nothing went out.
    bool notSent;
    // Sent, and whether the device acted on it is unknown: what it holds is read again.
    bool outcomeUnknown;
    // Work queued behind it would find the device out of reach as well.
    bool deviceOutOfReach;
    // The text that tells the cause; empty for one told by its own reason.
    const wchar_t* textKey;
    // The text names the failure's reason; any other reason (an identity
    // check's finding) says more than the cause's text.
    bool reasonInText;
};

// A failure as it is told: its cause and the reason it came with (the
// device's refusal, the frame's answer, the identity check's finding); an
// empty reason for a cause whose text says it all.
struct Failure {
    FailureCause cause = FailureCause::None;
    std::wstring reason;
};

const FailureCauseTraits& TraitsOf(FailureCause cause);
// The cause a failure carries; Failed for a code that carries none.
FailureCause CauseOf(const CBaseException& failure);
// The cause and, for a refusal of the device or the frame, the reason its thrower gave.
Failure FailureOf(const CBaseException& failure);
// The cause's text in the user's language; the failure's own reason for one that has no text.
std::wstring TextOf(FailureCause cause, const std::wstring& reason = {});
// Why it failed, in one text: the reason it came with (an identity check's
// finding, the device's refusal), else its cause's text.
std::wstring ReasonOf(const Failure& failure);
