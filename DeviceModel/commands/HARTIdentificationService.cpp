#include "DeviceModel/commands/HARTIdentificationService.h"

#include "HART/HartAccessSynchron.h"
#include "framework/foundation/BinaryData.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/Logger.h"

namespace {
constexpr const wchar_t* kLocation = L"CHARTIdentificationService::IsExpectedDeviceTypeConnected";
constexpr ULONG kManufacturerByte = 1;
constexpr ULONG kDeviceTypeByte = 2;
constexpr ULONG kDeviceRevisionByte = 5;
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
    m_failureKey = kWrongDevice;
    CBaseException failure;
    try {
        expected = ReadAndCompare();
    }
    ZELMAR_CATCH_AND_STORE(kLocation, failure)
    if (failure.HasError())
        GetLogger().Log(LogLevel::Error, L"", failure.GetLocation(), failure.GetText(), failure.GetDetails());
    else if (expected)
        return true;
    // Whatever the device was confirmed as before, nothing more goes to it unchecked.
    if (m_access != nullptr)
        m_access->RevokeIdentity();
    return false;
}

bool CHARTIdentificationService::IsStillConfirmed() {
    return m_access != nullptr && m_access->IsIdentityConfirmed();
}

const wchar_t* CHARTIdentificationService::FailureOf(const HARTResponseStatus& status) {
    // A communication status (parity, framing, overrun) means the reply was lost on the line.
    if (status.kind == HARTResponseStatus::kCommunicationStatus)
        return kCommunicationLost;
    switch (status.value) {
    case kBusyCode:
        return kDeviceBusy;
    case kAccessRestrictedCode:
        return kAccessRestricted;
    default:
        return nullptr;
    }
}

bool CHARTIdentificationService::ReadAndCompare() {
    // Without an identity nothing can be the expected device.
    if (!m_identitySet)
        throw CBaseException(ZELMAR_LOCATION(kLocation), L"The expected device identity is not set.", L"");
    if (m_access == nullptr)
        throw CBaseException(ZELMAR_LOCATION(kLocation), ErrorCode::kClassNotInitialized,
                             L"No HART access object");

    HARTResponseStatus status;
    std::vector<std::uint8_t> reply;
    // Whatever keeps the exchange from ending with a reply is a lost communication.
    m_failureKey = kCommunicationLost;
    CAutoHARTAccessRelease ownership(*m_access, kAccessTimeoutMs);
    // The only place that connects on demand: every road checks the device first.
    if (!m_access->IsConnected())
        m_access->Reconnect();
    // Taken before command 0: a reply that comes on a later connection confirms nothing.
    const std::uint32_t connection = m_access->CurrentConnection();
    reply = m_access->IdentityExchange(status);
    const wchar_t* refusal = FailureOf(status);
    m_failureKey = refusal ? refusal : kWrongDevice;
    if (refusal || reply.empty())
        return false;
    CBinaryData bytes;
    bytes.Assign(reply.data(), static_cast<ULONG>(reply.size()));
    const bool expected = *bytes[kManufacturerByte] == m_manufacturerId &&
                          *bytes[kDeviceTypeByte] == m_deviceType &&
                          *bytes[kDeviceRevisionByte] == m_deviceRevision;
    if (!expected)
        return false;
    if (!m_access->ConfirmIdentity(connection)) {
        m_failureKey = kCommunicationLost;
        return false;
    }
    if (status.kind == HARTResponseStatus::kCommandResponse && status.value == 0) {
        m_confirmedReply = reply;
        m_confirmedStatus = status;
    }
    return true;
}
