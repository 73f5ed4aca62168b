/*
 * Lets a plain function serve as the body of a HART method. DoExecute calls the function with this
 * object, and the function calls back into the helpers here, which forward to the method library,
 * the masks, the run's data set and its local variables. The two lookups turn a missing entry into
 * an exception, so bodies work with references and need no null checks.
 */
#include "DtmSpecific/DeviceMethod.h"

#include "DeviceModel/methods/MethodEnvironment.h"
#include "DeviceModel/methods/MethodStore.h"
#include "DeviceModel/methods/MethodVariableVM.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "framework/foundation/LanguageSupport.h"

#include <stdexcept>

namespace {
constexpr std::size_t kDictionaryLength = 60;
constexpr std::int32_t kTransaction = 0;
} // namespace

CDeviceMethod::CDeviceMethod(CMethodEnvironment* environment, std::int32_t id, std::wstring name,
                             std::wstring label, Body body)
    : CHARTMethodBase(environment, id, std::move(name), std::move(label), L"", false),
      m_body(std::move(body)) {}

std::wstring CDeviceMethod::DoExecute(const std::wstring&, IMethod*) {
    // Calling an empty std::function would throw, so a method without a body simply ends.
    if (m_body)
        m_body(*this);
    return {};
}

std::wstring CDeviceMethod::Text(const std::wstring& key) {
    return GetLanguageText(key);
}

std::wstring CDeviceMethod::Dictionary(const std::wstring& key) {
    std::wstring text;
    Library().GetDictionaryString(key, text, kDictionaryLength);
    return text;
}

// A run without a data set and an unknown id end in the same exception. The reference points into
// the data set, so the lock must cover its use as well as this call.
CParameterBase& CDeviceMethod::Parameter(std::int32_t id) {
    CVirtualMemory* dataSet = GetTargetDataSet();
    CParameterBase* parameter = dataSet ? dataSet->GetParameter(id) : nullptr;
    if (!parameter)
        throw std::runtime_error("Parameter " + std::to_string(id) + " is unknown");
    return *parameter;
}

// The variable must have been created through LocalFactory first, as DacTrimBody creates "retry"
// before TrimPoint looks it up.
CParameterBase& CDeviceMethod::Local(const std::wstring& name) {
    CMethodVariableVM* variables = GetLocalVariables();
    CParameterBase* variable = variables ? variables->GetVariable(name) : nullptr;
    if (!variable)
        throw std::runtime_error("Local variable is unknown");
    return *variable;
}

CParameterFactory CDeviceMethod::LocalFactory() {
    return CParameterFactory(GetLocalVariables(), nullptr);
}

std::uint8_t CDeviceMethod::Send(std::int32_t command) {
    BYTE status[3] = {};
    Library().Send(CCommandIdentifier(command, kTransaction), status);
    // Only the first of the three status bytes reaches the caller. TrimPoint, for its trim
    // command, takes 0 as accepted, shows 3 or 4 and repeats, and aborts on other codes.
    return status[0];
}

void CDeviceMethod::SendCommand(std::int32_t command) {
    Library().SendCommand(CCommandIdentifier(command, kTransaction));
}

void CDeviceMethod::ShowResponseStatus(std::int32_t command, std::uint8_t code) {
    Library().DisplayResponseStatus(command, code);
}

void CDeviceMethod::NoteRefused(std::int32_t command, std::uint8_t code) {
    Library().NoteRefused(CCommandIdentifier(command, kTransaction), code);
}

void CDeviceMethod::ClearAllMasks() {
    Masks().ClearResponseCodeMasks();
    Masks().ClearDeviceStatusMasks();
    Masks().ClearMasks10And15();
    Masks().ClearMasks6And7();
}

void CDeviceMethod::AddAbortMethodById(std::int32_t methodId) {
    AddAbortMethod(GetEnvironment()->GetMethodStore()->GetMethod(methodId));
}
