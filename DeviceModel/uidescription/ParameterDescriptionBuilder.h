#pragma once
// CParameterDescriptionBuilder: writes the ControlData element of a
// parameter: value, texts in the current language, access, modified and
// available states, refreshing, and the choices, bits or limits a control
// needs. Without data set it describes nothing ("<ControlData />") and the
// data-set rules (online staleness, refreshing) are off; the method pages use
// DescribeParameter of such a builder on their own element.
// Thread: the caller's; one request at a time. Owner: the UI service or a
// method page; the data set and the online values' ledger are borrowed.
#include "DeviceModel/uidescription/IParameterDescriptionBuilder.h"
#include "platform/xml/XmlNode.h"

class COnlineValueLedger;
class CParameterBase;
class CPrimitiveParameter;

class CParameterDescriptionBuilder : public ICustomParameterDescriptionBuilder {
public:
    // The description kinds of GetParameterDescriptionAndKind.
    enum EDescriptionKind : std::int32_t {
        kNumeric = 0,
        kText = 1,
        kChoice = 2,
        kBits = 3,
        kCustom = 4,
        kStructured = 5,
        kDateTime = 6,
    };
    static constexpr std::int32_t kDefaultMaxValueAge = 10;
    static constexpr const wchar_t* kEmptyDescription = L"<ControlData />";

    // `ledger`: what the device is known to hold of the online set; none
    // where no online set is described.
    explicit CParameterDescriptionBuilder(IVirtualMemory* dataSet, COnlineValueLedger* ledger = nullptr)
        : m_dataSet(dataSet), m_ledger(ledger) {}

    // "<ControlData />" for an unknown id or any failure (logged).
    std::wstring GetParameterDescription(std::uint32_t parameterId, bool editable) override;
    void SetDataSet(IVirtualMemory* dataSet) override { m_dataSet = dataSet; }
    void SetMaxValueAge(std::int32_t seconds) override { m_maxValueAge = seconds; }
    // A failure of the data set while the kind is found reaches the caller.
    std::wstring GetParameterDescriptionAndKind(std::uint32_t parameterId, std::int32_t& kind) override;

    // The one rule of whether a value of the online set is the device's now:
    // the ledger marks it known, the set took it no longer ago than the value
    // age, and its unit, if it has one, is the device's by this rule and
    // shown as the device is known to hold it (a number under a unit typed
    // and not written, or one no reply told, is none of the device's). Every
    // other is described not available, and a printout reads it before it
    // prints it. A value of any other set is as it is shown.
    bool ShowsDevicesValue(CParameterBase& parameter) const;
    // The same for a value of the data set; false for an unknown id.
    bool ShowsDevicesValue(std::int32_t parameterId) override;

    // Fills an existing ControlData element.
    void DescribeParameter(const XmlNode& element, CParameterBase& parameter);

    // The value as display text up to its first U+0000 (ASCII values are
    // padded with it); empty for the kinds without a value of their own.
    static std::wstring DisplayText(CParameterBase& parameter);
    static std::wstring ParameterTypeToString(std::int32_t kind);
    static std::wstring ValueTypeToString(std::int32_t valueType);

protected:
    // Hooks for a builder of a derived device model.
    virtual void DescribeCustomPart(CPrimitiveParameter&, const XmlNode&) {}
    virtual std::int32_t GetCustomDescriptionKind(CPrimitiveParameter&) { return kCustom; }

private:
    std::int32_t GetDescriptionKind(CParameterBase& parameter);
    bool IsOnline() const;
    bool IsValueTooOld(const CParameterBase& parameter) const;
    // Whether the value's unit is the device's now, by the same rule, and
    // shown as the device holds it; true for a value without one.
    bool ShowsDevicesUnit(const CPrimitiveParameter& parameter) const;
    void DescribeCommonPart(const XmlNode& element, CParameterBase& parameter);
    void DescribePrimitivePart(const XmlNode& element, CPrimitiveParameter& parameter);
    static void DescribeValueTypePart(const XmlNode& element, CPrimitiveParameter& parameter);

    IVirtualMemory* m_dataSet;    // not owned, may be null
    COnlineValueLedger* m_ledger; // not owned, may be null
    std::int32_t m_maxValueAge = kDefaultMaxValueAge;
};
