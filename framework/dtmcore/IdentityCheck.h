#pragma once
// CIdentityCheck: makes sure that the device on the channel is the one this
// DTM was made for, and that the online data set holds a consistent copy of
// its values, before an online action talks to the device. A failed check
// closes the connection and is shown to the user in the frame's dialog once
// per episode: the checks of the actions queued behind it that fail for the
// same reason tell the user interfaces only, until a check confirms the
// device or the communication is released.
// The state lives in the DTM core (its identity-check state: 0 not checked,
// 1 the expected device, 2 a mismatch); a confirmation is the HART access's,
// holds for the connection it was made on, and nothing but the check's own
// command goes out on any other. A check that read no identity (busy,
// refused, lost, cut short) leaves the state 0: the next action checks again.
// Thread: the DTM core's worker thread; the frame's dialog blocks it until
// the user answers. Owner: the DTM core, which outlives it.
#include "framework/foundation/FailureCause.h"

#include <mutex>
#include <string>

class CDTMCoreImpl;
class IIdentificationService;

class CIdentityCheck {
public:
    static constexpr int kNotChecked = 0;
    static constexpr int kConfirmed = 1;
    static constexpr int kMismatch = 2;

    explicit CIdentityCheck(CDTMCoreImpl& core) : m_core(core) {}

    // True for the expected device. An exception of the identification
    // service reaches the caller.
    bool CheckDeviceIdentity();
    // Asks a device confirmed on this connection again, as a check that tells
    // the user interfaces nothing unless it fails: another device may have
    // taken the address while the connection stayed open.
    bool CheckConfirmedDeviceAgain();
    // The printout's look at the device: the state, the user interfaces and
    // the connection stay as they are (no dialog opens from a frame's call);
    // a failure is told to the frame with its reason, as the printout then
    // holds none of the device's values.
    bool CheckDeviceForPrint();
    // Checks the identity unless it was checked since the last reset, then
    // builds the consistent online data set for the expected device; a
    // failed or cancelled build asks for a new check next time.
    void EnsureIdentityAndConsistency();
    // Why the last check failed, in the user's language: the identification
    // service's reason, which the dialog, a method not started and a
    // transfer all tell.
    std::wstring FailureReason() const;
    // What a write the check left unsent tells: the device found out of
    // reach, or not confirmed for the check's reason (also after a mismatch
    // found earlier on this connection, or a failed build of the online
    // data set). Set by every check that fails; None after one that passed.
    Failure LastFailure() const;
    // The next failed check opens a new episode with its own dialog. Any thread.
    void EndEpisode();

private:
    // The device model's identification service; null without one.
    IIdentificationService* Identification() const;
    // Tells the user why the check failed, records the state (a mismatch
    // when another identity was read, else not checked) and closes the connection.
    void Reject(IIdentificationService* identification);
    // Whether the failure for `key` opens an episode (and is to be shown).
    bool OpensEpisode(const std::wstring& key);

    CDTMCoreImpl& m_core;
    Failure m_lastFailure;
    std::mutex m_episodeLock;
    // The reason of the episode of failed checks under way; empty for none.
    std::wstring m_episodeKey;
};
