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
#include "platform/satellite/FailureCauseNames.h"

#include <string>

class CBaseException;

struct FailureCauseTraits {
    FailureCause cause;
    // The error code that carries the cause; 0 for one a failure never carries.
    WORD code;
    // Nothing went out.
    bool notSent;
    // Sent, and whether the device acted on it is unknown: what it holds is read again.
    bool outcomeUnknown;
    // Work queued behind it would find the device out of reach as well.
    bool deviceOutOfReach;
    // Nothing more reaches the device the work checked: the connection
    // ended, or the device on it is no longer the one confirmed.
    bool checkedDeviceGone;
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
    bool operator==(const Failure&) const = default;
};

const FailureCauseTraits& TraitsOf(FailureCause cause);
// The cause a failure carries; Failed for a code that carries none.
FailureCause CauseOf(const CBaseException& failure);
// The cause and, for a refusal of the device or the frame, the reason its thrower gave.
Failure FailureOf(const CBaseException& failure);
// The failure of work not sent because work it needed first (the identity
// check, the read of the values a write carries) failed: that failure where
// it sent nothing either or found the device out of reach, as nothing more
// is sent then (a device out of reach as a lost connection); else `cause`,
// with that failure's reason in one text.
Failure NotSentAfter(FailureCause cause, const Failure& needed);
// The cause's text in the user's language; the failure's own reason for one that has no text.
std::wstring TextOf(FailureCause cause, const std::wstring& reason = {});
// Why it failed, in one text: the reason it came with (an identity check's
// finding, the device's refusal), else its cause's text.
std::wstring ReasonOf(const Failure& failure);
