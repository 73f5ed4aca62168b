/*
 * Turns the finding of an identity check into the failure that callers report, through one table
 * that pairs each finding with a cause and, where the cause alone does not say enough, a language
 * key. The key becomes text only when a failure is built. RequireStillConfirmed stands apart from
 * the table: it asks the virtual IsStillConfirmed and throws a fixed error code.
 */
#include "DeviceModel/commands/IIdentificationService.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"

#include <algorithm>
#include <iterator>

namespace {

// clang-format off
constexpr struct {
    IdentityFinding finding;
    FailureCause cause;
    // The reason the failure carries; none where the cause's own text tells it.
    const wchar_t* reasonKey;
} kFindings[] = {
    {IdentityFinding::NotChecked,       FailureCause::DeviceNotChecked, IIdentificationService::kNotChecked},
    {IdentityFinding::Confirmed,        FailureCause::None,             nullptr},
    {IdentityFinding::OutOfReach,       FailureCause::ConnectionLost,   nullptr},
    {IdentityFinding::ExchangeFailed,   FailureCause::DeviceNotChecked, IIdentificationService::kNotChecked},
    {IdentityFinding::Busy,             FailureCause::DeviceNotChecked, IIdentificationService::kDeviceBusy},
    {IdentityFinding::AccessRestricted, FailureCause::DeviceNotChecked, IIdentificationService::kAccessRestricted},
    {IdentityFinding::ReplyUnreadable,  FailureCause::DeviceNotChecked, IIdentificationService::kReplyUnreadable},
    {IdentityFinding::AnotherDevice,    FailureCause::DeviceNotChecked, IIdentificationService::kWrongDevice},
};
// clang-format on

} // namespace

Failure IIdentificationService::FailureOf(IdentityFinding finding) {
    const auto found =
        std::ranges::find_if(kFindings, [&](const auto& row) { return row.finding == finding; });
    // A finding without a row is told as row 0, so the NotChecked row must stay first: with
    // Confirmed there, an unlisted finding would pass as no failure.
    const auto& row = found != std::end(kFindings) ? *found : kFindings[0];
    // A null key gives an empty reason: OutOfReach yields ConnectionLost alone, Busy yields
    // DeviceNotChecked with the text of kDeviceBusy.
    return Failure{row.cause, row.reasonKey ? GetLanguageText(row.reasonKey) : std::wstring()};
}

// With the base class's IsStillConfirmed, which answers false, this throws on every call;
// overriding that one method is enough to make it return.
void IIdentificationService::RequireStillConfirmed() {
    if (!IsStillConfirmed())
        throw CBaseException(ZELMAR_LOCATION(L"IIdentificationService::RequireStillConfirmed"),
                             ErrorCode::kDeviceNotChecked, L"The device checked is no longer confirmed.");
}
