#pragma once
// CPrimitiveParameter: base of every parameter with a value of its own. The
// value lives in the data set's buffers and is reached through the owned
// value wrapper, which the typed constructor creates. Adds access attributes,
// unit, related parameters, evaluation entries, a value check and the device
// methods to run around edits, reads and writes.
// Thread: that of its data set's user. Owner: its data set.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DeviceModel/parameters/IParameterAction.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/ParameterEvaluation.h"
#include "DeviceModel/parameters/ValueWrapper.h"

class IOperations;

class CPrimitiveParameter : public CParameterBase, public IParameterAction {
public:
    enum EHandling : std::int32_t { kReadOnly = 0, kWriteOnly = 1, kReadWrite = 2 };
    static constexpr std::int32_t kValueStateReceived = 4;
    static constexpr std::int32_t kValueStateTextWritten = 1;

    CPrimitiveParameter(IVirtualMemory* dataSet, std::int32_t id);
    ~CPrimitiveParameter() override;

    CPrimitiveParameter* AsPrimitive() override { return this; }

    // ITransmittable
    bool SetRawValue(std::span<const BYTE> bytes) override;
    const BYTE* GetRawValue() override;
    const BYTE* GetValueData() override;

    virtual std::int32_t GetValueType() const { return m_valueType; }
    virtual void AddEvaluation(std::unique_ptr<IParameterEvaluation> evaluation);
    virtual void SetValueCheck(std::unique_ptr<IValueCheck> check);
    // Runs the changed operation of every evaluation entry and the value
    // check; true when there were entries.
    virtual bool OnValueChanged();
    virtual bool OnValueReceived();
    virtual std::wstring GetUnitKey() const { return m_unitKey.Get(); }
    // The label key of the entry that holds the current value, for an
    // enumeration; nothing for every other kind of value.
    virtual std::optional<std::wstring> GetEntryLabelKey() { return std::nullopt; }
    // The same for the value `code`.
    virtual std::optional<std::wstring> GetEntryLabelKeyFor(std::uint32_t /*code*/) { return std::nullopt; }
    virtual void ApplyDefaultValue() = 0;
    virtual bool CheckValue(std::wstring& text);
    // Whether the value the data set holds is one a typed write would take;
    // false with the write's refusal in reason. Reads only. A parameter
    // without checks of its own takes every value.
    virtual bool IsStoredValueValid(std::wstring& /*reason*/) { return true; }
    // Why a typed write would refuse the stored value, as the user interfaces
    // show it; none when it would take it. A value that cannot even be read
    // is refused with the reason.
    std::optional<std::wstring> StoredValueRefusal();

    // IRuntimeEvaluation
    CValueWrapper* GetValueWrapper() override { return m_valueWrapper.get(); }
    // IDisplayable
    std::wstring GetUnit() override;
    // The unit as GetUnit gives it were its enumeration of units to hold
    // `unitBytes` (as the data set stores them): the words for a unit the
    // set does not show. Empty for a unit relation that is no enumeration.
    std::wstring GetUnitFor(std::span<const BYTE> unitBytes);

    // IParameterAction
    void SetPreEditAction(std::int32_t methodId, IOperations* executor) override;
    std::int32_t GetPreEditAction() const override { return m_preEditAction; }
    void SetPostEditAction(std::int32_t methodId, IOperations* executor) override;
    std::int32_t GetPostEditAction() const override { return m_postEditAction; }
    void SetPreReadAction(std::int32_t methodId) override { m_preReadAction = methodId; }
    std::int32_t GetPreReadAction() const override { return m_preReadAction; }
    void SetPreWriteAction(std::int32_t methodId) override { m_preWriteAction = methodId; }
    std::int32_t GetPreWriteAction() const override { return m_preWriteAction; }
    void SetPostReadAction(std::int32_t methodId) override { m_postReadAction = methodId; }
    std::int32_t GetPostReadAction() const override { return m_postReadAction; }
    void SetPostWriteAction(std::int32_t methodId) override { m_postWriteAction = methodId; }
    std::int32_t GetPostWriteAction() const override { return m_postWriteAction; }

    void SetHandling(std::int32_t handling) { m_handling = handling; }
    std::int32_t GetHandling() const { return m_handling; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    void SetDynamic(bool dynamic) { m_dynamic = dynamic; }
    bool IsDynamic() const { return m_dynamic; }
    void SetUnit(const std::wstring& key) { m_unitKey.Set(key); }
    // A unit key of a table that lives as long as the process, kept by reference.
    void ShareUnit(const std::wstring& key) { m_unitKey.Share(key); }
    void SetUnitRelation(CPrimitiveParameter* relation) { m_unitRelation = relation; }
    CPrimitiveParameter* GetUnitRelation() const { return m_unitRelation; }
    void SetSignalType(std::int32_t signalType) { m_signalType = signalType; }
    std::int32_t GetSignalType() const { return m_signalType; }
    void AddRelatedParameter(CParameterBase* parameter) { m_relatedParameters.push_back(parameter); }
    const std::vector<CParameterBase*>& GetRelatedParameters() const { return m_relatedParameters; }
    void SetAvailable(bool available) { m_available = available; }
    bool IsAvailable() const { return m_available; }
    void SetValueState(std::int32_t state) { m_valueState = state; }
    std::int32_t GetValueState() const { return m_valueState; }
    IOperations* GetMethodExecutor() const { return m_methodExecutor; }
    bool HasEvaluations() const { return !m_evaluations.empty(); }
    // Runs the changed operation of every evaluation entry, nothing else.
    void Evaluate();
    // Binds this copy of original (made by CloneFor) to what original's
    // relations and evaluations reach in its data set: the parameters with
    // the same ids in this one's, and copies of the evaluations and the value
    // check. Throws std::logic_error when one of them cannot be copied or
    // original reaches a parameter its data set does not hold under its id.
    void BindRelationsLike(const CPrimitiveParameter& original);

    bool ExecutePreEditAction();
    bool ExecutePostEditAction();

protected:
    // The copy of other for dataSet with a copy of its value wrapper; without
    // relations, evaluations and value check until BindRelationsLike.
    // Throws std::logic_error when the wrapper cannot be copied.
    CPrimitiveParameter(const CPrimitiveParameter& other, IVirtualMemory* dataSet);
    // Typed constructors set the code and create the wrapper, which reserves
    // the value's bytes in the data set.
    void SetValueType(std::int32_t valueType) { m_valueType = valueType; }
    void SetValueWrapper(std::unique_ptr<CValueWrapper> wrapper) { m_valueWrapper = std::move(wrapper); }

private:
    // The parameter of this one's data set under the id of one of original's.
    CParameterBase* Counterpart(const CPrimitiveParameter& original, const CParameterBase& theirs) const;
    bool RunEvaluations(void (IParameterEvaluation::*operation)());
    bool ExecuteEditAction(std::int32_t methodId, const wchar_t* location);

    std::int32_t m_valueType = EUnknownValueType;
    std::unique_ptr<CValueWrapper> m_valueWrapper;
    std::vector<std::unique_ptr<IParameterEvaluation>> m_evaluations;
    std::unique_ptr<IValueCheck> m_check;
    std::int32_t m_preEditAction = 0;
    std::int32_t m_postEditAction = 0;
    std::int32_t m_preReadAction = 0;
    std::int32_t m_preWriteAction = 0;
    std::int32_t m_postReadAction = 0;
    std::int32_t m_postWriteAction = 0;
    bool m_dynamic = false;
    std::vector<CParameterBase*> m_relatedParameters; // not owned
    std::int32_t m_handling = kReadWrite;
    bool m_visible = true;
    CKeyText m_unitKey;
    CPrimitiveParameter* m_unitRelation = nullptr; // not owned
    std::int32_t m_signalType = 0;
    IOperations* m_methodExecutor = nullptr; // not owned
    bool m_available = true;
    std::int32_t m_valueState = 0;
};
