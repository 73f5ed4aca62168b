/*
 * Implements the behaviour shared by parameters that hold a value: storing received bytes, running
 * evaluations and the value check, finding the unit text and calling device methods around edits.
 * The bytes are reached through the value wrapper, so that must be set before a value is read or
 * written. Copying takes two steps: the copy constructor clones the attributes and the wrapper,
 * and BindRelationsLike later connects relations by id, once the new data set holds the parameters
 * they reach. Received bytes pass through SetRawValue, which stores them, runs the entries and
 * then marks the state.
 */
#include "DeviceModel/parameters/PrimitiveParameter.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <typeinfo>

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/PossibleEnumValue.h"
#include "DeviceModel/parameters/UnsignedValue.h"
#include "DeviceModel/parameters/ValueType.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/Logger.h"
#include "platform/system/TextConversion.h"

namespace {

// What a unit's entry shows: a unit code the description does not name is
// the device's all the same.
std::wstring UnitEntryText(const std::wstring& labelKey, std::uint32_t code) {
    return labelKey == CPossibleEnumValue::kUnknownValue ? UnknownValueText(code) : ModelText(labelKey);
}

bool IsEnumerationType(std::int32_t valueType) {
    return valueType == EEnum8 || valueType == EEnum16 || valueType == EEnum24 || valueType == EEnum32;
}

} // namespace

CPrimitiveParameter::CPrimitiveParameter(IVirtualMemory* dataSet, std::int32_t id)
    : CParameterBase(EPrimitive, dataSet, id) {}

CPrimitiveParameter::CPrimitiveParameter(const CPrimitiveParameter& other, IVirtualMemory* dataSet)
    : CParameterBase(other, dataSet), m_valueType(other.m_valueType), m_preEditAction(other.m_preEditAction),
      m_postEditAction(other.m_postEditAction), m_preReadAction(other.m_preReadAction),
      m_preWriteAction(other.m_preWriteAction), m_postReadAction(other.m_postReadAction),
      m_postWriteAction(other.m_postWriteAction), m_dynamic(other.m_dynamic), m_handling(other.m_handling),
      m_visible(other.m_visible), m_unitKey(other.m_unitKey), m_signalType(other.m_signalType),
      m_methodExecutor(other.m_methodExecutor), m_available(other.m_available),
      m_valueState(other.m_valueState) {
    if (!other.m_valueWrapper)
        return;
    const CValueWrapper& theirs = *other.m_valueWrapper;
    // The clone is bound to the new data set, which stands in for the original's own; a wrapper
    // that reads some third data set has no such equivalent.
    if (theirs.GetDataSet() != other.GetDataSet())
        throw std::logic_error("A value of another data set cannot be copied");
    m_valueWrapper = theirs.CloneFor(dataSet);
    // A class derived from a copyable wrapper would come back as its base.
    const CValueWrapper* made = m_valueWrapper.get();
    if (made == nullptr || typeid(*made) != typeid(theirs))
        throw std::logic_error("The value wrapper cannot be copied");
}

CPrimitiveParameter::~CPrimitiveParameter() = default;

CParameterBase* CPrimitiveParameter::Counterpart(const CPrimitiveParameter& original,
                                                 const CParameterBase& theirs) const {
    IVirtualMemory* originals = original.GetDataSet();
    const std::int32_t id = theirs.GetId();
    // The id must lead back to the very same object in the original's data set. Comparing ids
    // alone could bind the copy to an unrelated parameter that happens to carry the same number.
    // HasParameter is asked before each GetParameter.
    if (originals == nullptr || theirs.GetDataSet() != originals || !originals->HasParameter(id) ||
        originals->GetParameter(id) != &theirs || !GetDataSet()->HasParameter(id))
        throw std::logic_error("A relation reaches a parameter outside its data set");
    return GetDataSet()->GetParameter(id);
}

void CPrimitiveParameter::BindRelationsLike(const CPrimitiveParameter& original) {
    m_unitRelation = nullptr;
    if (original.m_unitRelation != nullptr) {
        m_unitRelation = Counterpart(original, *original.m_unitRelation)->AsPrimitive();
        if (m_unitRelation == nullptr)
            throw std::logic_error("A unit relation without value");
    }
    m_relatedParameters.clear();
    // Null entries are kept, so positions in the list match those of the original.
    for (const CParameterBase* related : original.m_relatedParameters)
        m_relatedParameters.push_back(related != nullptr ? Counterpart(original, *related) : nullptr);
    // Emptied first, so binding a second time replaces the entries instead of doubling them. A
    // throw further down leaves the copy partly bound.
    m_evaluations.clear();
    for (const auto& evaluation : original.m_evaluations) {
        m_evaluations.push_back(evaluation->CloneFor(*this));
        if (!m_evaluations.back())
            throw std::logic_error("An evaluation cannot be copied");
    }
    m_check.reset();
    if (original.m_check) {
        m_check = original.m_check->Clone();
        if (!m_check)
            throw std::logic_error("A value check cannot be copied");
    }
}

bool CPrimitiveParameter::SetRawValue(std::span<const BYTE> bytes) {
    const std::uint32_t size = GetValueSize();
    // Surplus bytes are accepted and ignored: for a value of 2 bytes, a span of 4 has its first
    // two compared, while a span of 1 throws before anything is changed.
    if (bytes.size() < size) {
        throw std::invalid_argument("Too few value bytes for the parameter");
    }
    const BYTE* stored = GetRawValue();
    // Equal bytes are not written again, yet the evaluations below still run, because receiving a
    // value counts even when it is unchanged.
    if (!std::equal(bytes.begin(), bytes.begin() + size, stored)) {
        RequireValueWrapper().SetRawData(bytes.data(), CValueWrapper::kWholeValue);
    }
    const bool evaluated = OnValueReceived();
    // Set after the evaluations, so it overrides a state they set, and an evaluation that throws
    // leaves the earlier state in place. The returned flag tells whether there were entries, not
    // whether the value changed.
    m_valueState = kValueStateReceived;
    return evaluated;
}

std::optional<std::wstring> CPrimitiveParameter::StoredValueRefusal() {
    std::wstring reason;
    try {
        if (IsStoredValueValid(reason))
            return std::nullopt;
    } catch (const std::exception& error) {
        reason = Utf8ToWide(error.what());
    }
    // A refusal may come with an empty reason, so callers must test whether the optional holds a
    // value, not whether its text is empty.
    return reason;
}

const BYTE* CPrimitiveParameter::GetRawValue() {
    return RequireValueWrapper().GetRawData(CValueWrapper::kWholeValue);
}

const BYTE* CPrimitiveParameter::GetValueData() {
    return RequireValueWrapper().GetRawData(CValueWrapper::kWholeValue);
}

void CPrimitiveParameter::AddEvaluation(std::unique_ptr<IParameterEvaluation> evaluation) {
    // Null is dropped here because the loops over the entries dereference them unchecked.
    if (evaluation) {
        m_evaluations.push_back(std::move(evaluation));
    }
}

void CPrimitiveParameter::SetValueCheck(std::unique_ptr<IValueCheck> check) {
    m_check = std::move(check);
}

bool CPrimitiveParameter::RunEvaluations(void (IParameterEvaluation::*operation)()) {
    for (const auto& evaluation : m_evaluations) {
        ((*evaluation).*operation)();
    }
    // The check runs after the entries, so it sees what they have changed. Its text is discarded
    // here, and having a check alone does not make the result true.
    if (m_check) {
        std::wstring scratch;
        CheckValue(scratch);
    }
    return !m_evaluations.empty();
}

bool CPrimitiveParameter::OnValueChanged() {
    return RunEvaluations(&IParameterEvaluation::OnChanged);
}

bool CPrimitiveParameter::OnValueReceived() {
    return RunEvaluations(&IParameterEvaluation::OnReceived);
}

void CPrimitiveParameter::Evaluate() {
    for (const auto& evaluation : m_evaluations) {
        evaluation->OnChanged();
    }
}

bool CPrimitiveParameter::CheckValue(std::wstring& text) {
    if (m_check) {
        // The check reports through its text; its verdict does not block the value.
        m_check->Check(*this, text);
    }
    return true;
}

std::wstring CPrimitiveParameter::GetUnit() {
    // A fixed unit key wins over a unit relation; the relation is consulted only when the key is
    // empty.
    if (!m_unitKey.Get().empty()) {
        return ModelText(m_unitKey.Get());
    }
    if (m_unitRelation == nullptr) {
        return L"";
    }
    if (!IsEnumerationType(m_unitRelation->GetValueType()))
        return m_unitRelation->GetEngineeringValue();
    // A relation that carries an enumeration code without being an
    // enumeration has no entry to show.
    const std::optional<std::wstring> labelKey = m_unitRelation->GetEntryLabelKey();
    if (!labelKey)
        return L"";
    // The number matters only for an unnamed code, where it goes into the text shown; otherwise
    // the label key decides alone.
    return UnitEntryText(*labelKey, UnsignedValue::Read(*m_unitRelation->GetValueWrapper()));
}

std::wstring CPrimitiveParameter::GetUnitFor(std::span<const BYTE> unitBytes) {
    // With a fixed key, or without a relation, the given bytes cannot influence the unit.
    if (!m_unitKey.Get().empty() || m_unitRelation == nullptr)
        return GetUnit();
    CValueWrapper* wrapper = m_unitRelation->GetValueWrapper();
    IVirtualMemory* dataSet = wrapper ? wrapper->GetDataSet() : nullptr;
    const CBinaryBuffer* stored = dataSet ? dataSet->GetBuffer(true) : nullptr;
    const std::uint32_t size = wrapper ? wrapper->GetSize() : 0;
    // The reads below cover 1 to 4 bytes, and the span must match the wrapper's size exactly,
    // since a shorter one would be read past its end. The stored buffer is needed for its byte
    // order.
    if (!stored || !IsEnumerationType(m_unitRelation->GetValueType()) || size == 0 || size > 4 ||
        unitBytes.size() != size)
        return L"";
    // Read in the data set's byte order, as its wrapper reads the value it holds.
    CBinaryBuffer bytes;
    bytes.SetByteOrder(stored->GetByteOrder());
    bytes.SetData(unitBytes.data(), size);
    // The 16-bit read is signed, so it is cast to unsigned before widening: the bits 0xFFFE give
    // 65534, where sign extension would give 4294967294 and match no 16-bit entry.
    const std::uint32_t code = size == 1   ? unitBytes[0]
                               : size == 2 ? static_cast<std::uint16_t>(bytes.ReadInt16(0))
                               : size == 3 ? bytes.ReadUInt24(0)
                                           : static_cast<std::uint32_t>(bytes.ReadInt32(0));
    const std::optional<std::wstring> labelKey = m_unitRelation->GetEntryLabelKeyFor(code);
    return labelKey ? UnitEntryText(*labelKey, code) : L"";
}

void CPrimitiveParameter::SetPreEditAction(std::int32_t methodId, IOperations* executor) {
    m_preEditAction = methodId;
    // Both edit actions share this one executor, so the later of the two setters decides it for
    // both.
    m_methodExecutor = executor;
}

void CPrimitiveParameter::SetPostEditAction(std::int32_t methodId, IOperations* executor) {
    m_postEditAction = methodId;
    m_methodExecutor = executor;
}

bool CPrimitiveParameter::ExecutePreEditAction() {
    return ExecuteEditAction(m_preEditAction, L"CPrimitiveParameter::ExecutePreEditAction");
}

bool CPrimitiveParameter::ExecutePostEditAction() {
    return ExecuteEditAction(m_postEditAction, L"CPrimitiveParameter::ExecutePostEditAction");
}

bool CPrimitiveParameter::ExecuteEditAction(std::int32_t methodId, const wchar_t* location) {
    // Having no method to run counts as success; the id 0 stands for none.
    if (m_methodExecutor == nullptr || methodId == 0) {
        return true;
    }
    std::wstring controlName;
    if (IVirtualMemory* dataSet = GetDataSet(); dataSet != nullptr) {
        // The method gets the first registered control's name, or an empty one when no control is
        // registered or there is no data set.
        const std::vector<std::wstring> controls = dataSet->GetRegisteredControls();
        if (!controls.empty()) {
            controlName = controls.front();
        }
    }
    bool result = false;
    CBaseException error;
    try {
        result = m_methodExecutor->CallMethod(methodId, controlName);
    }
    // An exception from the method ends here: it is stored, logged with the caller's location and
    // turned into false, which looks the same to the caller as a method that returned false.
    ZELMAR_CATCH_AND_STORE(location, error)
    if (error.HasError()) {
        GetLogger().Log(LogLevel::Error, L"", error.GetLocation(), error.GetText(), error.GetDetails());
        return false;
    }
    return result;
}
