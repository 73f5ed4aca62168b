#pragma once
// FailureCause: why work with the device failed, decided once where the
// failure happens and carried, unchanged, as the error code of the failure
// (named on the failure where one code stands for several causes, or given
// by the queue, a cancel or a release) to every place that tells it: a
// write's 552, the frame's message, the dialog, a method's end, a transfer.
// What a cause means for the work it stopped and the words that tell it
// stand in the one table both the DTM and its user interfaces read
// (platform/satellite/FailureCauseNames.h); here are the error codes that
// carry causes and the words in the user's language.
// Thread: any; values and pure functions.
#include "framework/foundation/ErrorCodes.h"
#include "platform/satellite/FailureCauseNames.h"

#include <string>

class CBaseException;

// A failure as it is told: its cause and the reason it came with (the
// device's refusal, the frame's answer, the identity check's finding); an
// empty reason for a cause whose words say it all.
struct Failure {
    FailureCause cause = FailureCause::None;
    std::wstring reason;
    bool operator==(const Failure&) const = default;
};

const FailureCauseRow& TraitsOf(FailureCause cause);
// The cause a failure carries; Failed for a code that carries none.
FailureCause CauseOf(const CBaseException& failure);
// The cause and the reason its thrower gave, for a cause whose words take one.
Failure FailureOf(const CBaseException& failure);
// The failure of work not sent because work it needed first (the identity
// check, the read of the values a command carries) failed: that failure
// where nothing more goes out after it (a connection lost, the release, the
// gate); where it had sent its request, a release, or a lost connection with
// the words of why it ended (no answer in time, the connection ended under
// it); else `cause`, with the words of that failure as its reason.
Failure NotSentAfter(FailureCause cause, const Failure& needed);
// The cause's words in the user's language, with the reason it came with.
std::wstring TextOf(FailureCause cause, const std::wstring& reason = {});
std::wstring WordsOf(const Failure& failure);
// The words on a road: the cause's, then what became of the request there.
std::wstring WordsOn(FailureRoad road, const Failure& failure);
// Why it failed, in one text: the reason it came with where the cause's
// words would only frame it (an identity check's finding), else its words.
std::wstring ReasonOf(const Failure& failure);
