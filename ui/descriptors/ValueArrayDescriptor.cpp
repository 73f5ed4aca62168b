/*
 * Reads an array of values from a description's XML and turns write requests into one text for the
 * DTM. ReadOwn fills the element list; the setters check their arguments against it, and the
 * hexadecimal setters also take the block size from it, so without elements they refuse. Each
 * setter ends in BuildValueText and WriteValueText. None of them changes the element list itself,
 * so the getters keep giving what was last read.
 */
#include "ui/descriptors/ValueArrayDescriptor.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/xml/XmlDocument.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/text/Conversions.h"

#include <algorithm>
#include <exception>

CFFValueArrayParameterDescriptor::CFFValueArrayParameterDescriptor(LONG dataSourceId, LONG parameterId,
                                                                   IParameterAccess* access,
                                                                   const std::wstring& description)
    : CParameterDescriptor(parameterId, access), m_descriptionText(description), m_dataSourceId(dataSourceId) {
    // Called in this body, when the members exist: a virtual call made while the base constructor
    // runs would not reach this class's ReadOwn.
    Construct(dataSourceId, description);
}

void CFFValueArrayParameterDescriptor::ReadOwn(const XmlNode& controlData) {
    // Emptied before the search, so a description without an array leaves no elements; the two
    // type texts then keep their former values.
    m_elements.clear();
    const XmlNode array = controlData.OwnerDocument().SelectSingleNode(L"//FFValueArray");
    if (!array)
        return;
    m_elementType = CGlobalUtilities::GetNodeValue(array, L"./@elementType", L"");
    m_arrayValueType = CGlobalUtilities::GetNodeValue(array, L"./@valueType", L"");
    for (XmlNode child = array.FirstChild(); child; child = child.NextSibling()) {
        // Positions count the ArrayElement nodes alone, so white space, XML comments and other
        // elements do not shift them. The index attribute is kept as text and plays no part in the
        // position.
        if (child.Type() != XmlNodeType::Element || child.Name() != L"ArrayElement")
            continue;
        m_elements.push_back({CGlobalUtilities::GetNodeValue(child, L"./@index", L""),
                              CGlobalUtilities::GetNodeValue(child, L"./@value", L""),
                              CGlobalUtilities::GetNodeValue(child, L"./@description", L"")});
    }
}

// Positions {0, 2} with the blocks 01 02 and 03 04 and length 2 give "2;0:0102;2:0304;". Nothing
// is checked here: the caller provides one block for each position, each with at least `length`
// bytes.
std::wstring CFFValueArrayParameterDescriptor::BuildValueText(const std::vector<LONG>& positions,
                                                              const std::vector<const BYTE*>& blocks,
                                                              LONG length) {
    std::wstring text = CConversions::to_string(static_cast<std::int32_t>(positions.size())) + L";";
    for (std::size_t i = 0; i < positions.size(); ++i)
        text += CConversions::to_string(static_cast<std::int32_t>(positions[i])) + L":" +
                CConversions::to_string(length > 0 ? blocks[i] : nullptr, static_cast<ULONG>(std::max<LONG>(length, 0))) +
                L";";
    return text;
}

bool CFFValueArrayParameterDescriptor::WriteValueText(const std::wstring& text) {
    if (!Access())
        throw ComError(E_POINTER, L"No parameter access");
    Bstr answer;
    ThrowIfFailed(Access()->SetEngineeringValue(m_dataSourceId, GetParameterId(), Bstr(text).Get(), answer.Put()),
                  L"The DTM refused the write");
    // There are two ways to fail: a failed call has already thrown above, while a call that
    // succeeds but returns a text counts as a refusal and gives false.
    return answer.Length() == 0;
}

bool CFFValueArrayParameterDescriptor::SetElements(const std::vector<LONG>& positions,
                                                   const std::vector<const BYTE*>& blocks, LONG length) {
    if (positions.size() != blocks.size() || length < 0)
        return false;
    // The whole list is checked before any text is built, so one bad position stops the entire
    // write. A position given twice passes and is written twice; null blocks pass only with length
    // 0.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!IsPosition(positions[i]) || (length > 0 && !blocks[i]))
            return false;
    }
    return WriteValueText(BuildValueText(positions, blocks, length));
}

bool CFFValueArrayParameterDescriptor::SetAllElements(const BYTE* block, LONG length) {
    std::vector<LONG> positions;
    for (LONG i = 0; i < GetElementCount(); ++i)
        positions.push_back(i);
    // The same pointer is repeated for each element, so the block holds `length` bytes, not
    // `length` times the element count.
    return SetElements(positions, std::vector<const BYTE*>(positions.size(), block), length);
}

bool CFFValueArrayParameterDescriptor::SetElement(LONG position, const BYTE* block, LONG length) {
    return SetElements({position}, {block}, length);
}

bool CFFValueArrayParameterDescriptor::ToBytes(const std::wstring& hex, std::size_t count,
                                               std::vector<BYTE>& bytes) const {
    // The first element stands for all, as the blocks are equally sized: with a first value of 4
    // digits and a count of 3, exactly 12 digits are accepted.
    if (m_elements.empty() || hex.size() != m_elements.front().value.size() * count)
        return false;
    try {
        ULONG length = 0;
        const std::unique_ptr<BYTE[]> converted = CConversions::to_byte_array(hex, length, false);
        bytes.assign(converted.get(), converted.get() + length);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CFFValueArrayParameterDescriptor::SetAllElementsFromHex(const std::wstring& hex) {
    std::vector<BYTE> bytes;
    if (!ToBytes(hex, m_elements.size(), bytes))
        return false;
    // Six bytes for three elements give blocks of 2. The divisor is not zero, because ToBytes has
    // refused an empty array.
    const std::size_t size = bytes.size() / m_elements.size();
    std::vector<LONG> positions;
    std::vector<const BYTE*> blocks;
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        positions.push_back(static_cast<LONG>(i));
        // Points into `bytes`, which must stay alive and unresized until the text is built.
        blocks.push_back(bytes.data() + i * size);
    }
    return WriteValueText(BuildValueText(positions, blocks, static_cast<LONG>(size)));
}

bool CFFValueArrayParameterDescriptor::SetElementFromHex(LONG position, const std::wstring& hex) {
    std::vector<BYTE> bytes;
    if (!IsPosition(position) || !ToBytes(hex, 1, bytes))
        return false;
    return WriteValueText(BuildValueText({position}, {bytes.data()}, static_cast<LONG>(bytes.size())));
}
