#pragma once
// CNumericParameter: base of the integer and floating-point parameters. Adds
// to a primitive parameter the scaling from stored to engineering units, the
// display format, the allowed ranges (in stored units), the default value and
// the engineering text that the user interfaces show and parse. The concrete
// classes differ only in value type, wrapper, natural range and the way a
// parsed number becomes the stored type.
// Thread: that of its data set's user. Owner: its data set. Owns its options,
// which own the range list.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DeviceModel/parameters/KeyText.h"
#include "DeviceModel/parameters/NumericValueWrappers.h"
#include "DeviceModel/parameters/ParameterOptions.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "ui/text/NumberReader.h"

// One allowed range, bounds inclusive and in stored units. -kNoBound and
// kNoBound stand for a missing lower or upper bound. Owns the next range.
class CNumericRange {
public:
    static constexpr double kNoBound = 1.7976931348623157e308;

    CNumericRange(double minimum, double maximum) : m_minimum(minimum), m_maximum(maximum) {}
    virtual ~CNumericRange() = default;
    CNumericRange(const CNumericRange&) = delete;
    CNumericRange& operator=(const CNumericRange&) = delete;

    double GetMinimum() const { return m_minimum; }
    void SetMinimum(double minimum) { m_minimum = minimum; }
    double GetMaximum() const { return m_maximum; }
    void SetMaximum(double maximum) { m_maximum = maximum; }
    bool Contains(double value) const { return m_minimum <= value && value <= m_maximum; }
    CNumericRange* GetNext() const { return m_next.get(); }
    void SetNext(std::unique_ptr<CNumericRange> next) { m_next = std::move(next); }
    std::unique_ptr<CNumericRange> TakeNext() { return std::move(m_next); }

private:
    double m_minimum;
    double m_maximum;
    std::unique_ptr<CNumericRange> m_next;
};

// The settings of a numeric parameter, created with it so that reading never
// has to create them. Owner: the parameter.
class CNumericOptions : public CParameterOptions {
public:
    CNumericOptions() = default;
    // With a copy of the range list.
    CNumericOptions(const CNumericOptions& other);
    CNumericOptions& operator=(const CNumericOptions&) = delete;

    // Kept in lower case (conversion letters and all), the form in which it
    // is applied. Empty means the default format of the class family.
    void SetDisplayFormat(const std::wstring& format);
    // A format of a table that lives as long as the process: kept by
    // reference when it is in lower case already, else as SetDisplayFormat keeps it.
    void ShareDisplayFormat(const std::wstring& format);
    const std::wstring& GetDisplayFormat() const { return m_displayFormat.Get(); }
    void SetEditFormat(const std::wstring& format) { m_editFormat = format; }
    const std::wstring& GetEditFormat() const { return m_editFormat; }
    CNumericRange* GetRanges() const { return m_ranges ? &*m_ranges : nullptr; }
    // Null clears the list.
    void SetRanges(std::unique_ptr<CNumericRange> ranges);
    // One range in place of the list.
    void SetRange(double minimum, double maximum) { m_ranges.emplace(minimum, maximum); }
    void AppendRange(std::unique_ptr<CNumericRange> range);
    // Null when the list is shorter.
    CNumericRange* GetRangeAt(std::size_t index) const;

    double GetOffset() const { return m_offset; }
    void SetOffset(double offset) { m_offset = offset; }
    double GetFactor() const { return m_factor; }
    void SetFactor(double factor) { m_factor = factor; }
    double GetDefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(double value) { m_defaultValue = value; }

private:
    CKeyText m_displayFormat;
    std::wstring m_editFormat;
    // The first range in place: almost every parameter has one range, and
    // a data set is made anew at every start. Mutable: a const options gives
    // its ranges to change, as it did while they lived apart.
    mutable std::optional<CNumericRange> m_ranges;
    double m_offset = 0.0;
    double m_factor = 1.0;
    double m_defaultValue = 0.0;
};

class CNumericParameter : public CPrimitiveParameter {
public:
    ~CNumericParameter() override;

    std::uint32_t GetValueSize() override;
    std::wstring GetEngineeringValue() override;
    // Parses, scales to stored units, checks the ranges and the natural range
    // of the type, then stores. Never stores a value the type cannot hold.
    bool SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) override;
    // Applies the default engineering value as SetFromEngineeringValue would
    // apply its text.
    void ApplyDefaultValue() override;

    virtual void AddRange(std::unique_ptr<CNumericRange> range);
    virtual void AddRange(double minimum, double maximum);
    virtual void SetRange(std::unique_ptr<CNumericRange> range);
    // Without ranges, creates one from the natural minimum; an index past the
    // list throws std::out_of_range.
    virtual void SetMaximum(double maximum, std::uint32_t index);
    // Without ranges, creates one without upper bound; an index past the list
    // throws std::out_of_range.
    virtual void SetMinimum(double minimum, std::uint32_t index);
    virtual bool IsInRange(double storedValue) const;
    virtual bool IsValueInRange();
    // Without ranges the natural range applies, which is the default one.
    virtual bool HasDefaultRange();
    virtual const CNumericRange* GetRanges() const;
    virtual void SetDisplayFormat(const std::wstring& format);
    virtual void SetEditFormat(const std::wstring& format);
    virtual void SetFactor(double factor);
    virtual double GetFactor();
    virtual void SetOffset(double offset);
    virtual double GetOffset();
    virtual std::wstring GetMinimumText();
    virtual std::wstring GetMaximumText();
    // A range bound as the limit texts show it; a missing bound gives the
    // natural limit of the type.
    std::wstring GetBoundText(double storedBound) const;
    // The bounds of one range as engineering text; no range gives the natural ones.
    std::wstring GetRangeMinimumText(const CNumericRange* range) const;
    std::wstring GetRangeMaximumText(const CNumericRange* range) const;
    virtual bool ValidateValue(std::wstring& text);
    bool IsStoredValueValid(std::wstring& reason) override { return ValidateValue(reason); }
    // Formatted with the first range's bounds, or the natural range's without ranges.
    virtual std::wstring GetOutOfRangeText();
    virtual std::wstring GetInvalidFormatText();

    // The options exist from construction on.
    CNumericOptions& EnsureOptions() { return m_options; }
    CNumericOptions& GetOptions() { return m_options; }
    const CNumericOptions& GetOptions() const { return m_options; }
    // The engineering value applied by ApplyDefaultValue; the stored value is not touched.
    void SetDefaultValue(double value) { m_options.SetDefaultValue(value); }
    double GetEngineeringDouble();
    double EngineeringToStored(double engineeringValue) const;
    // Formats an engineering value with the display format of the options.
    std::wstring FormatEngineering(double engineeringValue) const;

protected:
    CNumericParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                      std::int32_t valueType);
    // The copy of other for dataSet, with a copy of its options.
    CNumericParameter(const CNumericParameter& other, IVirtualMemory* dataSet);

    // Writes a stored-unit value that lies within the natural range.
    virtual void StoreValue(double storedValue) = 0;
    bool IsFloating() const { return GetValueType() >= EFloat; }
    bool IsSigned() const { return GetValueType() > EUInt64; }
    double NaturalMinimum() const;
    double NaturalMaximum() const;

private:
    // Scales a number read, checks the ranges and stores it.
    bool StoreEngineering(double engineeringValue, std::wstring& errorText);
    bool IsWithinNaturalRange(double storedValue) const;
    // How a typed engineering value of this parameter is read.
    NumberType EngineeringNumberType() const;
    std::wstring NaturalBoundText(double bound) const;
    // The out-of-range text, its bounds (stored units) whole numbers exactly
    // and floating ones in their type's shortest form.
    std::wstring RangeText(double minimum, double maximum) const;

    CNumericOptions m_options;
};

// A numeric parameter stored through the wrapper TWrapper. Members are
// defined and instantiated for the numeric wrappers in the source file.
template <class TWrapper> class CTypedNumericParameter : public CNumericParameter {
public:
    CTypedNumericParameter(std::int32_t id, const std::wstring& name, IVirtualMemory* dataSet);
    // The copy of other for dataSet.
    CTypedNumericParameter(const CTypedNumericParameter& other, IVirtualMemory* dataSet)
        : CNumericParameter(other, dataSet) {}
    std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* dataSet) const override {
        return std::make_unique<CTypedNumericParameter>(*this, dataSet);
    }

protected:
    // Integers keep the low bits of the value truncated toward zero.
    void StoreValue(double storedValue) override;
};

using CUInt8Parameter = CTypedNumericParameter<CUInt8ValueWrapper>;
using CUInt16Parameter = CTypedNumericParameter<CUInt16ValueWrapper>;
using CUInt24Parameter = CTypedNumericParameter<CUInt24ValueWrapper>;
using CUInt32Parameter = CTypedNumericParameter<CUInt32ValueWrapper>;
using CInt8Parameter = CTypedNumericParameter<CInt8ValueWrapper>;
using CInt16Parameter = CTypedNumericParameter<CInt16ValueWrapper>;
using CInt24Parameter = CTypedNumericParameter<CInt24ValueWrapper>;
using CInt32Parameter = CTypedNumericParameter<CInt32ValueWrapper>;

class CFloatParameter : public CTypedNumericParameter<CFloatValueWrapper> {
public:
    using CTypedNumericParameter::CTypedNumericParameter;
    std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* dataSet) const override {
        return std::make_unique<CFloatParameter>(*this, dataSet);
    }
    // NaN and +infinity fail with the out-of-range text.
    bool ValidateValue(std::wstring& text) override;
};

class CDoubleParameter : public CTypedNumericParameter<CDoubleValueWrapper> {
public:
    using CTypedNumericParameter::CTypedNumericParameter;
    std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* dataSet) const override {
        return std::make_unique<CDoubleParameter>(*this, dataSet);
    }
    // NaN fails with the out-of-range text.
    bool ValidateValue(std::wstring& text) override;
};
