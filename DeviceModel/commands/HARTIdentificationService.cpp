#include "DeviceModel/commands/HARTIdentificationService.h"

#include "HART/HartAccessSynchron.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/Logger.h"
#include "platform/system/SafeFormat.h"

namespace {
constexpr const wchar_t* kLocation = L"CHARTIdentificationService::IsExpectedDeviceTypeConnected";
constexpr std::size_t kManufacturerByte = 1;
constexpr std::size_t kDeviceTypeByte = 2;
constexpr std::size_t kDeviceRevisionByte = 5;
constexpr std::uint8_t kAccessRestrictedCode = 16;
constexpr std::uint8_t kBusyCode = 32;
} // namespace

void CHARTIdentificationService::SetExpectedIdentity(std::uint8_t manufacturerId, std::uint8_t deviceType,
                                                     std::uint8_t deviceRevision) {
    m_manufacturerId = manufacturerId;
    m_deviceType = deviceType;
    m_deviceRevision = deviceRevision;
    m_identitySet = true;
}

bool CHARTIdentificationService::IsExpectedDeviceTypeConnected() {
    m_confirmedReply.clear();
    bool expected = false;
    m_finding = IdentityFinding::NotChecked;
    m_exchangeFailure = {};
    // The connect and the exchange began: a failure from here on is theirs.
    bool asked = false;
    CBaseException failure;
    try {
        // Without an identity nothing can be the expected device.
        if (!m_identitySet)
            throw CBaseException(ZELMAR_LOCATION(kLocation), L"The expected device identity is not set.",
                                 L"");
        if (m_access == nullptr)
            throw CBaseException(ZELMAR_LOCATION(kLocation), ErrorCode::kClassNotInitialized,
                                 L"No HART access object");
        asked = true;
        expected = ReadAndCompare();
    }
    ZELMAR_CATCH_AND_STORE(kLocation, failure)
    if (failure.HasError()) {
        GetLogger().Log(LogLevel::Error, L"", failure.GetLocation(), failure.GetText(), failure.GetDetails());
        // A failure the reply's judgement threw keeps its finding; any
        // other of the check is the connect's or the exchange's, with the
        // cause decided where it failed.
        if (asked && m_finding == IdentityFinding::NotChecked) {
            m_finding = IdentityFinding::ExchangeFailed;
            m_exchangeFailure = NotSentAfter(FailureCause::DeviceNotChecked, ::FailureOf(failure));
        }
    } else if (expected) {
        m_finding = IdentityFinding::Confirmed;
        return true;
    }
    // Whatever the device was confirmed as before, nothing more goes to it unchecked.
    if (m_access != nullptr)
        m_access->RevokeIdentity();
    return false;
}

Failure CHARTIdentificationService::GetLastFailure() const {
    return m_finding == IdentityFinding::ExchangeFailed ? m_exchangeFailure : FailureOf(m_finding);
}

bool CHARTIdentificationService::IsStillConfirmed() {
    return m_access != nullptr && m_access->IsIdentityConfirmed();
}

void CHARTIdentificationService::RequireStillConfirmed() {
    if (m_access == nullptr)
        IIdentificationService::RequireStillConfirmed();
    else
        m_access->RequireConfirmedDevice(L"CHARTIdentificationService::RequireStillConfirmed");
}

std::optional<IdentityFinding> CHARTIdentificationService::RefusalOf(const HARTResponseStatus& status) {
    switch (status.value) {
    case kBusyCode:
        return IdentityFinding::Busy;
    case kAccessRestrictedCode:
        return IdentityFinding::AccessRestricted;
    default:
        return std::nullopt;
    }
}

bool CHARTIdentificationService::ReadAndCompare() {
    HARTResponseStatus status;
    std::vector<std::uint8_t> reply;
    CAutoHARTAccessRelease ownership(*m_access, kAccessTimeoutMs);
    // The only place that connects on demand: every road checks the device first.
    if (!m_access->IsConnected())
        m_access->Reconnect();
    // Taken before command 0: a reply that comes on a later connection confirms nothing.
    const std::uint32_t connection = m_access->CurrentConnection();
    reply = m_access->IdentityExchange(status);
    // A request that reached the device damaged is the exchange's failure, as for any other command.
    CHartAccessSynchron::ThrowIfRequestDamaged(status, CHartAccessSynchron::kIdentityCommand, kLocation);
    if (const std::optional<IdentityFinding> refusal = RefusalOf(status)) {
        m_finding = *refusal;
        return false;
    }
    // Only a reply that holds all three bytes names a device: an empty one
    // (an error code without data) or one cut short names none, whatever
    // the bytes it holds.
    m_finding = IdentityFinding::ReplyUnreadable;
    if (reply.empty())
        return false;
    if (reply.size() <= kDeviceRevisionByte)
        throw CBaseException(
            ZELMAR_LOCATION(kLocation), ErrorCode::kInvalidIndex,
            SafeFormat(L"The command-0 reply holds %u bytes, too few for the identity.", reply.size()));
    const bool expected = reply[kManufacturerByte] == m_manufacturerId &&
                          reply[kDeviceTypeByte] == m_deviceType &&
                          reply[kDeviceRevisionByte] == m_deviceRevision;
    if (!expected) {
        m_finding = IdentityFinding::AnotherDevice;
        return false;
    }
    // The connection the reply came on ended before the confirmation counted.
    if (!m_access->ConfirmIdentity(connection)) {
        m_finding = IdentityFinding::OutOfReach;
        return false;
    }
    if (status.kind == HARTResponseStatus::kCommandResponse && status.value == 0) {
        m_confirmedReply = reply;
        m_confirmedStatus = status;
    }
    return true;
}
