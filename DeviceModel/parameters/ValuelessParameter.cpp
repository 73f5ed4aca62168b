/*
 * Refuses every value operation by calling ThrowUnsupportedOperation, which leaves by exception,
 * so no body needs a return statement. GetValueWrapper throws too instead of giving null; a caller
 * must therefore test the parameter's kind first.
 */
#include "DeviceModel/parameters/ValuelessParameter.h"

#include "DeviceModel/parameters/IndexResolution.h"

bool CValuelessParameter::SetRawValue(std::span<const BYTE>) {
    ThrowUnsupportedOperation();
}
const BYTE* CValuelessParameter::GetRawValue() {
    ThrowUnsupportedOperation();
}
const BYTE* CValuelessParameter::GetValueData() {
    ThrowUnsupportedOperation();
}
CValueWrapper* CValuelessParameter::GetValueWrapper() {
    ThrowUnsupportedOperation();
}
std::wstring CValuelessParameter::GetEngineeringValue() {
    ThrowUnsupportedOperation();
}
bool CValuelessParameter::SetFromEngineeringValue(const std::wstring&, std::wstring&) {
    ThrowUnsupportedOperation();
}
std::wstring CValuelessParameter::GetUnit() {
    ThrowUnsupportedOperation();
}
