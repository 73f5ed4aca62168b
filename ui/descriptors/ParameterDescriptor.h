#pragma once
// The common part of the descriptors: fetching a parameter's ControlData
// description from the DTM and reading the attributes every description
// carries. A kind adds its own reader; a text that is no XML or holds no
// ControlData element changes nothing.
// Thread: the control's window thread. Owner: the description factory's cache.
#include "platform/com/ComPtr.h"
#include "platform/satellite/IParameterAccess.h"
#include "ui/descriptors/IParameterDescription.h"

class XmlNode;

class CParameterDescriptor : public IParameterDescription {
public:
    ~CParameterDescriptor() override;
    CParameterDescriptor(const CParameterDescriptor&) = delete;
    CParameterDescriptor& operator=(const CParameterDescriptor&) = delete;

    const std::wstring& GetLabel() const override { return m_label; }
    const std::wstring& GetTooltip() const override { return m_tooltip; }
    const std::wstring& GetValue() const override { return m_value; }
    const std::wstring& GetUnit() const override { return m_unit; }
    const std::wstring& GetName() const override { return m_name; }
    EValueType GetValueType() const override { return m_valueType; }
    eParameterType GetParameterType() const override { return m_parameterType; }
    const ParameterTimestamp& GetTimestamp() const override { return m_timestamp; }
    bool IsAvailable() const override { return m_available; }
    // A failed DTM call raises ComError; a bad timestamp the conversion's error.
    void Refresh(LONG dataSourceId) override;

    // Whether a ControlData element describes its value as available (its
    // mark absent: available).
    static bool DescribesAvailableValue(const XmlNode& controlData);

protected:
    CParameterDescriptor(LONG parameterId, IParameterAccess* access);
    // The last step of every constructor: read the text, or fetch it when empty.
    void Construct(LONG dataSourceId, const std::wstring& description);
    // The description text of the parameter; the kind is not looked at.
    std::wstring Fetch(LONG dataSourceId);
    virtual void ParseDescription(const std::wstring& description);
    // The kind's own attributes, after the common ones and the types.
    virtual void ReadOwn(const XmlNode&) {}
    LONG GetParameterId() const { return m_parameterId; }
    IParameterAccess* Access() const { return m_access.Get(); }

private:
    void ReadCommonAttributes(const XmlNode& controlData);
    void ReadTypes(const XmlNode& controlData);

    ComPtr<IParameterAccess> m_access;
    LONG m_parameterId;
    std::wstring m_label;
    std::wstring m_tooltip;
    std::wstring m_value;
    std::wstring m_unit;
    std::wstring m_name;
    EValueType m_valueType = eUnknownValueType;
    eParameterType m_parameterType = eUnspecifiedParameterType;
    ParameterTimestamp m_timestamp;
    bool m_available = true;
};
