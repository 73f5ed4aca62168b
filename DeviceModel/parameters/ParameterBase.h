#pragma once
// CParameterBase: what every parameter of a data set has: name, kind, data
// set, id, label and help keys, change time, and the typed value accessors
// that generated device methods use (whole value, chaining setters).
// Thread: that of its data set's user. Owner: its data set (CVirtualMemory).
#include <cstdint>
#include <memory>
#include <string>

#include "DeviceModel/parameters/IDisplayable.h"
#include "DeviceModel/parameters/IRuntimeEvaluation.h"
#include "DeviceModel/parameters/ITransmittable.h"
#include "DeviceModel/parameters/KeyText.h"

class CPrimitiveParameter;
class IVirtualMemory;

class CParameterBase : public ITransmittable, public IRuntimeEvaluation, public IDisplayable {
public:
    CParameterBase(std::int32_t kind, IVirtualMemory* dataSet, std::int32_t id);
    ~CParameterBase() override;
    CParameterBase(const CParameterBase&) = delete;
    CParameterBase& operator=(const CParameterBase&) = delete;

    // The parameter for another data set with the same layout: same class,
    // id and settings, its value at the same place there. Relations to other
    // parameters are bound once the whole set is copied (see
    // CPrimitiveParameter::BindRelationsLike). Null for a class that cannot
    // be copied; throws when a part of it cannot be.
    virtual std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* /*dataSet*/) const { return nullptr; }

    std::int32_t GetKind() const override { return m_kind; }
    std::wstring GetAdditionalDescription() const override;
    std::wstring GetHelp() const override { return m_helpKey.Get(); }
    std::wstring GetLabel() const override { return m_labelKey.Get(); }

    // The parameter as one with a value of its own; null for the kinds without.
    virtual CPrimitiveParameter* AsPrimitive() { return nullptr; }
    // One level deeper: the parameter an index array holds at an index, or a
    // collection under a key. Every other parameter throws CParameterError
    // with the language text of "DATATYPE_NOT_SUPPORTED".
    virtual CParameterBase* GetIndexedElement(std::int32_t index);
    virtual CParameterBase* GetCollectionMember(std::int32_t key);

    const std::wstring& GetName() const { return m_name.Get(); }
    // A name of a table that lives as long as the process, kept by reference.
    void ShareName(const std::wstring& name) { m_name.Share(name); }
    void SetLabel(const std::wstring& key) { m_labelKey.Set(key); }
    void SetHelp(const std::wstring& key) { m_helpKey.Set(key); }
    // Keys of a table that lives as long as the process, kept by reference.
    void ShareLabel(const std::wstring& key) { m_labelKey.Share(key); }
    void ShareHelp(const std::wstring& key) { m_helpKey.Share(key); }
    std::int32_t GetId() const { return m_id; }
    IVirtualMemory* GetDataSet() const { return m_dataSet; }
    // When the value was told: milliseconds since 1970-01-01 00:00:00 UTC,
    // as Now gives them. Kept in memory only, never in a stored data set.
    std::int64_t GetChangeTime() const { return m_changeTime; }
    void SetChangeTime(std::int64_t millisecondsSinceEpoch) { m_changeTime = millisecondsSinceEpoch; }
    // Milliseconds since 1970-01-01 00:00:00 UTC on the runtime's clock: the
    // age limit is exact to the millisecond, not to the second it falls in.
    static std::int64_t Now();

    CParameterBase& SetInt8(std::int8_t value);
    std::int8_t GetInt8();
    CParameterBase& SetUInt8(std::uint8_t value);
    std::uint8_t GetUInt8();
    CParameterBase& SetInt16(std::int16_t value);
    std::int16_t GetInt16();
    CParameterBase& SetInt32(std::int32_t value);
    std::int32_t GetInt32();
    CParameterBase& SetFloat(float value);
    float GetFloat();

protected:
    // The copy of other for dataSet, as CloneFor makes it.
    CParameterBase(const CParameterBase& other, IVirtualMemory* dataSet);
    void SetName(const std::wstring& name) { m_name.Set(name); }
    // The wrapper or a failure without message when the parameter has none.
    CValueWrapper& RequireValueWrapper();

private:
    CKeyText m_name;
    std::int32_t m_kind;
    IVirtualMemory* m_dataSet; // not owned
    std::int32_t m_id;
    CKeyText m_labelKey;
    CKeyText m_helpKey;
    std::int64_t m_changeTime;
};
