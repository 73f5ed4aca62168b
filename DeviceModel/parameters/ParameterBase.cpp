/*
 * Holds the common state of a parameter and routes typed reads and writes to its value wrapper.
 * Each accessor goes through RequireValueWrapper, which asks GetValueWrapper anew on every call
 * and throws CParameterError when there is none, so a parameter without a value fails before
 * anything is read or written. Element and member access throw the same error unless a derived
 * class overrides them. Change times come from Now, which joins one reading of the system time to
 * the runtime's clock.
 */
#include "DeviceModel/parameters/ParameterBase.h"

#include <chrono>
#include <exception>
#include <utility>

#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "platform/system/Clock.h"

CParameterBase::CParameterBase(std::int32_t kind, IVirtualMemory* dataSet, std::int32_t id)
    : m_kind(kind), m_dataSet(dataSet), m_id(id), m_changeTime(Now()) {}

// The data set comes from the argument, not from other. The change time is carried over, so a
// copied value keeps its age instead of looking newly told.
CParameterBase::CParameterBase(const CParameterBase& other, IVirtualMemory* dataSet)
    : m_name(other.m_name), m_kind(other.m_kind), m_dataSet(dataSet), m_id(other.m_id),
      m_labelKey(other.m_labelKey), m_helpKey(other.m_helpKey), m_changeTime(other.m_changeTime) {}

CParameterBase::~CParameterBase() = default;

std::int64_t CParameterBase::Now() {
    // UTC milliseconds since 1970 as the runtime's clock moves on from the
    // first call: a value's age runs on the clock a test may replace.
    static const auto start = [] {
        // The system time is read once only, so a later correction of it does not shift the
        // results.
        const std::int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
        return std::pair{wall, ClockTime()};
    }();
    // The clock difference is added unscaled, so ClockTime must count milliseconds. With a wall
    // time of 1000000 at clock 500, a call at clock 750 gives 1000250.
    return start.first + static_cast<std::int64_t>(ClockTime() - start.second);
}

std::wstring CParameterBase::GetAdditionalDescription() const {
    return L"<AdditionalDescription/>";
}

CParameterBase* CParameterBase::GetIndexedElement(std::int32_t) {
    throw CParameterError(ModelTextUtf8(L"DATATYPE_NOT_SUPPORTED"));
}

CParameterBase* CParameterBase::GetCollectionMember(std::int32_t) {
    throw CParameterError(ModelTextUtf8(L"DATATYPE_NOT_SUPPORTED"));
}

CValueWrapper& CParameterBase::RequireValueWrapper() {
    CValueWrapper* wrapper = GetValueWrapper();
    if (wrapper == nullptr) {
        throw CParameterError(ModelTextUtf8(L"DATATYPE_NOT_SUPPORTED"));
    }
    return *wrapper;
}

// The setters return the parameter itself so that calls can be chained; they do not set the change
// time themselves.
CParameterBase& CParameterBase::SetInt8(std::int8_t value) {
    RequireValueWrapper().SetInt8(value, CValueWrapper::kWholeValue);
    return *this;
}

std::int8_t CParameterBase::GetInt8() {
    return RequireValueWrapper().GetInt8(CValueWrapper::kWholeValue);
}

CParameterBase& CParameterBase::SetUInt8(std::uint8_t value) {
    RequireValueWrapper().SetUInt8(value, CValueWrapper::kWholeValue);
    return *this;
}

std::uint8_t CParameterBase::GetUInt8() {
    return RequireValueWrapper().GetUInt8(CValueWrapper::kWholeValue);
}

CParameterBase& CParameterBase::SetInt16(std::int16_t value) {
    RequireValueWrapper().SetInt16(value, CValueWrapper::kWholeValue);
    return *this;
}

std::int16_t CParameterBase::GetInt16() {
    return RequireValueWrapper().GetInt16(CValueWrapper::kWholeValue);
}

CParameterBase& CParameterBase::SetInt32(std::int32_t value) {
    RequireValueWrapper().SetInt32(value, CValueWrapper::kWholeValue);
    return *this;
}

std::int32_t CParameterBase::GetInt32() {
    return RequireValueWrapper().GetInt32(CValueWrapper::kWholeValue);
}

CParameterBase& CParameterBase::SetFloat(float value) {
    RequireValueWrapper().SetFloat(value, CValueWrapper::kWholeValue);
    return *this;
}

float CParameterBase::GetFloat() {
    return RequireValueWrapper().GetFloat(CValueWrapper::kWholeValue);
}
