/*
 * Gets a display text by lending the bytes to the parameter for a moment: the value's place in the
 * data set buffer is saved, overwritten, read as text and restored.
 */
#include "framework/dtmcore/ValueTexts.h"

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/ValueWrapper.h"

#include <vector>

namespace {

// Puts the place's bytes back however the text ends.
class PutBack {
public:
    PutBack(CBinaryBuffer& buffer, std::uint32_t offset, std::size_t size)
        : m_buffer(buffer), m_offset(offset),
          m_bytes(buffer.GetData() + offset, buffer.GetData() + offset + size) {}
    ~PutBack() { m_buffer.Write(m_bytes.data(), static_cast<std::uint32_t>(m_bytes.size()), m_offset); }
    // A copy would write the saved bytes a second time, when the place may already hold something
    // newer.
    PutBack(const PutBack&) = delete;
    PutBack& operator=(const PutBack&) = delete;

private:
    CBinaryBuffer& m_buffer;
    const std::uint32_t m_offset;
    const std::vector<BYTE> m_bytes;
};

} // namespace

std::wstring CValueTexts::Of(IVirtualMemory& dataSet, std::int32_t id, std::span<const BYTE> bytes) {
    try {
        CPrimitiveParameter* parameter = dataSet.GetPrimitiveParameter(id);
        CValueWrapper* wrapper = parameter->GetValueWrapper();
        CBinaryBuffer* buffer = dataSet.GetBuffer(true);
        if (!wrapper || wrapper->GetOffset() < 0 || !buffer || bytes.size() != wrapper->GetSize())
            return {};
        const auto offset = static_cast<std::uint32_t>(wrapper->GetOffset());
        // Offset 10 with 4 bytes needs a buffer length of at least 14. The sum is taken in 64
        // bits, so it cannot wrap where std::size_t has 32.
        if (std::uint64_t{offset} + bytes.size() > buffer->GetLength())
            return {};
        // Has to follow the range check, because it copies the old bytes at once, and precede the
        // write. It is destroyed only after the returned string is built, so the text still comes
        // from the lent bytes.
        const PutBack held(*buffer, offset, bytes.size());
        buffer->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), offset);
        return parameter->GetEngineeringValue();
    } catch (...) {
        return {}; // a value without a text is recorded all the same
    }
}

std::wstring CValueTexts::NameOf(IVirtualMemory& dataSet, std::int32_t id) {
    // HasParameter is asked first, so an unknown id does not reach GetParameter.
    const CParameterBase* parameter = dataSet.HasParameter(id) ? dataSet.GetParameter(id) : nullptr;
    return parameter ? parameter->GetName() : std::wstring();
}
