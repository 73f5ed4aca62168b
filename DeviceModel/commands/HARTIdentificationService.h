#pragma once
// CHARTIdentificationService: identifies a HART device by its command-0 reply
// (manufacturer id in byte 1, device type in byte 2, device revision in
// byte 5), compared with the identity the device description sets. The check
// is lean: one exchange under the device-access lock, no busy retry, no
// response-code analysis, nothing stored in the data set. It alone connects
// on demand, and a match confirms the identity at the access for the
// connection the check ran on: only then do other commands pass there. A
// mismatch or failure takes back any earlier confirmation.
// Thread: the DTM core's worker thread; the expected identity is set during
// start-up, before any check. Owner: the device model; the access object is
// borrowed from the DTM core.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DeviceModel/commands/IIdentificationService.h"
#include "HART/HARTResponseStatus.h"
#include "platform/system/Types.h"

class CHartAccessSynchron;
struct HARTResponseStatus;

class CHARTIdentificationService : public IIdentificationService {
public:
    static constexpr DWORD kAccessTimeoutMs = 10000;

    explicit CHARTIdentificationService(CHartAccessSynchron* access) : m_access(access) {}

    void SetExpectedIdentity(std::uint8_t manufacturerId, std::uint8_t deviceType,
                             std::uint8_t deviceRevision);

    // A failure (no access in time, no valid reply, a reply shorter than six
    // bytes) is logged once as an error and answers false; an empty reply
    // answers false without a record. Only a reply that holds another
    // identity fails as another device.
    bool IsExpectedDeviceTypeConnected() override;
    IdentityFinding GetLastFinding() const override { return m_finding; }
    Failure GetLastFailure() const override;
    bool IsStillConfirmed() override;
    // The access's gate decides: the connection lost, or its device not checked.
    void RequireStillConfirmed() override;
    // The command-0 reply of the last check when it confirmed the device with
    // response code 0; empty otherwise. An upload offers it to its reads.
    const std::vector<std::uint8_t>& ConfirmedReply() const { return m_confirmedReply; }
    const HARTResponseStatus& ConfirmedStatus() const { return m_confirmedStatus; }

private:
    bool ReadAndCompare();
    // The reply's status as a reason to fail; none when it names none.
    static std::optional<IdentityFinding> RefusalOf(const HARTResponseStatus& status);

    CHartAccessSynchron* m_access; // not owned
    // Unset until the device description sets them; nothing matches then.
    std::uint8_t m_manufacturerId = 0;
    std::uint8_t m_deviceType = 0;
    std::uint8_t m_deviceRevision = 0;
    bool m_identitySet = false;
    IdentityFinding m_finding = IdentityFinding::NotChecked;
    // The failure of the connect or exchange that failed the last check; none when none did.
    Failure m_exchangeFailure;
    std::vector<std::uint8_t> m_confirmedReply;
    HARTResponseStatus m_confirmedStatus;
};
