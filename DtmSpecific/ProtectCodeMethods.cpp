// Write protection and the protect code. The typed codes pass through the
// parameters 98, 99 and 100 of the run's data set only for the run: they
// hold 0 again whenever the method ends, and no log record carries one.
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/parameters/ValueType.h"
#include "DtmSpecific/MethodTable.h"
#include "DtmSpecific/ProtectCode.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"

namespace dtm {

namespace {

constexpr const wchar_t* kCodeText = L"code_in_ascii";
constexpr std::int32_t kChangeCode = 246;
constexpr std::int32_t kWriteProtection = 247;

// The code in the parameter the method's command carries.
void StoreCode(CDeviceMethod& m, std::int32_t id, std::int32_t code) ZELMAR_EXCLUDES(m.ValuesLock()) {
    const CriticalSectionGuard values(m.ValuesLock());
    m.Parameter(id).SetInt32(code);
}

// Clears the code parameters when the run ends, whatever way it ends.
class CodeParametersCleared {
public:
    explicit CodeParametersCleared(CDeviceMethod& method) : m_method(method) {}
    ~CodeParametersCleared() {
        for (std::int32_t id : {kOldCustomerCode, kNewCustomerCode, kProtectCodeParameter}) {
            try {
                StoreCode(m_method, id, 0);
            } catch (...) {
                // A data set without the parameter holds no code to clear.
            }
        }
    }
    CodeParametersCleared(const CodeParametersCleared&) = delete;
    CodeParametersCleared& operator=(const CodeParametersCleared&) = delete;

private:
    CDeviceMethod& m_method;
};

void CreateCodeText(CDeviceMethod& m) {
    m.LocalFactory()
        .CreateStringParameter(1, kCodeText, EAscii, kProtectCodeLength)
        ->SetHelp(L"protect_code_help");
}

void ProposeCode(CDeviceMethod& m) {
    std::wstring error;
    m.Local(kCodeText).SetFromEngineeringValue(ProtectCodeProposal(), error);
}

// Asks until the user types a code in its form; a cancel ends the method.
std::int32_t EnterCode(CDeviceMethod& m, const wchar_t* entryKey) {
    CParameterBase& text = m.Local(kCodeText);
    for (;;) {
        // A text the variable refuses (too long) is no code, whatever it still holds.
        const bool stored = m.Library().GetLocalVarValue(CDeviceMethod::Text(entryKey), {}, kCodeText) == 0;
        const std::wstring typed = text.GetEngineeringValue();
        if (stored && IsValidProtectCode(typed))
            return std::int32_t(ProtectCodeToInteger(typed));
        m.Library().PutMessage(CDeviceMethod::Text(L"Invalid_protect_code_format_message"), {});
    }
}

} // namespace

void ToggleWriteProtectBody(CDeviceMethod& m) {
    const CodeParametersCleared cleared(m);
    CreateCodeText(m);
    ProposeCode(m);
    StoreCode(m, kProtectCodeParameter, EnterCode(m, L"toggle_write_protect_1"));
    m.Library().GetDevVarValue(CDeviceMethod::Text(L"toggle_write_protect_2"), {}, kWriteProtect);
    m.SendCommand(kWriteProtection);
}

void ChangeProtectCodeBody(CDeviceMethod& m) {
    const CodeParametersCleared cleared(m);
    CreateCodeText(m);
    ProposeCode(m);
    StoreCode(m, kOldCustomerCode, EnterCode(m, L"change_protect_code_1"));
    ProposeCode(m);
    StoreCode(m, kNewCustomerCode, EnterCode(m, L"change_protect_code_2"));

    CBaseException failure;
    try {
        m.Send(kChangeCode);
    } catch (...) {
        failure =
            ConvertCurrentException(ZELMAR_LOCATION(LocationText::kCMethod_change_protect_code_DoExecute));
    }
    if (failure.HasError())
        GetLogger().Log(LogLevel::Error, L"", failure.GetLocation(), failure.GetText(), failure.GetDetails());
    // Out of reach, the device may have taken the new code or not: the run's
    // last page says so instead of a change that failed.
    if (m.Library().HasCommandFailed())
        return;
    // The reply's first field overwrote the current code: the device confirms the new one.
    bool confirmed = false;
    if (!failure.HasError()) {
        const CriticalSectionGuard values(m.ValuesLock());
        confirmed = m.Parameter(kNewCustomerCode).GetInt32() == m.Parameter(kOldCustomerCode).GetInt32();
    }
    m.Library().PutMessage(CDeviceMethod::Text(confirmed ? L"protect_code_changed_message"
                                                         : L"protect_code_changing_error_message"),
                           {});
}

} // namespace dtm
