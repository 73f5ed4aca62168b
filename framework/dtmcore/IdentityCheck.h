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
#include "DeviceModel/commands/IIdentificationService.h"
#include "framework/foundation/FailureCause.h"
#include "platform/system/Mutex.h"

#include <optional>

class CDTMCoreImpl;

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
    // failed or cancelled build asks for a new check next time. Answers why
    // the online work that asked must not go to the device: the device found
    // out of reach, or not confirmed for the check's reason (also after a
    // mismatch found earlier on this connection, or a failed build of the
    // online data set); none when it may. One that throws leaves that
    // failure in LastFailure.
    Failure EnsureIdentityAndConsistency();
    // The failure of the last check, as the identification service's
    // finding decided it, with that finding's reason, which the dialog, a
    // method not started and a write not sent all tell; None after a check
    // that passed.
    Failure LastFailure() const;
    // The next failed check opens a new episode with its own dialog. Any thread.
    void EndEpisode();

private:
    // The device model's identification service; null without one.
    IIdentificationService* Identification() const;
    // Tells the user why the check failed, records the state (a mismatch
    // when another identity was read, else not checked) and closes the connection.
    void Reject(IIdentificationService* identification);
    // Whether the failure opens an episode (and is to be shown).
    bool OpensEpisode(const Failure& failure);
    void SetLastFailure(const Failure& failure);

    CDTMCoreImpl& m_core;
    mutable Mutex m_lock;
    Failure m_lastFailure ZELMAR_GUARDED_BY(m_lock);
    // The failure of the episode of failed checks under way; none between episodes.
    std::optional<Failure> m_episode ZELMAR_GUARDED_BY(m_lock);
};
