#pragma once
// The descriptor of a value array: equally sized byte blocks, read with
// their index, value and description, and written element by element as
// one text "count;index:HEX;index:HEX;...". Writes always go to the data
// source given at construction.
// Thread: the control's window thread. Owner: the description factory's cache.
#include "ui/descriptors/ParameterDescriptor.h"

#include <vector>

struct ValueArrayElement {
    std::wstring index;
    std::wstring value; // the bytes as hexadecimal digits
    std::wstring description;
    bool operator==(const ValueArrayElement&) const = default;
};

class CFFValueArrayParameterDescriptor : public CParameterDescriptor {
public:
    CFFValueArrayParameterDescriptor(LONG dataSourceId, LONG parameterId, IParameterAccess* access,
                                     const std::wstring& description);

    LONG GetElementCount() const { return static_cast<LONG>(m_elements.size()); }
    const std::vector<ValueArrayElement>& GetElements() const { return m_elements; }
    const std::wstring& GetElementType() const { return m_elementType; }
    const std::wstring& GetArrayValueType() const { return m_arrayValueType; }
    const std::wstring& GetDescriptionText() const { return m_descriptionText; }

    // True when the DTM accepted the value; refused arguments send nothing
    // and give false. A failed DTM call raises ComError.
    bool SetAllElements(const BYTE* block, LONG length);
    bool SetAllElementsFromHex(const std::wstring& hex);
    bool SetElement(LONG position, const BYTE* block, LONG length);
    bool SetElementFromHex(LONG position, const std::wstring& hex);
    bool SetElements(const std::vector<LONG>& positions, const std::vector<const BYTE*>& blocks, LONG length);

    static std::wstring BuildValueText(const std::vector<LONG>& positions, const std::vector<const BYTE*>& blocks,
                                       LONG length);

protected:
    void ReadOwn(const XmlNode& controlData) override;

private:
    bool IsPosition(LONG position) const { return position >= 0 && position < GetElementCount(); }
    // The first element's digits times `count`; false for another length or no hexadecimal text.
    bool ToBytes(const std::wstring& hex, std::size_t count, std::vector<BYTE>& bytes) const;
    bool WriteValueText(const std::wstring& text);

    std::wstring m_elementType;
    std::wstring m_arrayValueType;
    std::vector<ValueArrayElement> m_elements;
    std::wstring m_descriptionText;
    LONG m_dataSourceId;
};
