/*
 * Keeps bytes in one owned block whose capacity only grows until Clear frees it. Assign and
 * FromHexString replace the content, and both end in Clear when there is nothing to store.
 */
#include "framework/foundation/BinaryData.h"

#include "ui/text/Conversions.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

void CBinaryData::Reserve(ULONG capacity) {
    if (capacity <= m_capacity)
        return;
    // Allocate first so that an exhausted heap changes nothing.
    auto block = std::make_unique<BYTE[]>(capacity);
    if (m_data)
        std::memcpy(block.get(), m_data.get(), m_capacity);
    m_data = std::move(block);
    m_capacity = capacity;
    // Also wipes leftovers of longer, earlier content: with size 2 and capacity 8, growing to 16
    // zeroes bytes 2 to 15.
    std::fill(m_data.get() + m_size, m_data.get() + m_capacity, BYTE{0});
}

void CBinaryData::Assign(const BYTE* bytes, ULONG count) {
    if (!bytes || count == 0) {
        Clear();
        return;
    }
    // May free the old block, so bytes must not point into this buffer.
    Reserve(count);
    std::memcpy(m_data.get(), bytes, count);
    m_size = count;
}

void CBinaryData::FromHexString(std::wstring_view text, bool removeBlanks) {
    ULONG length = 0;
    const auto bytes = CConversions::to_byte_array(text, length, removeBlanks);
    Assign(bytes.get(), length);
}

BYTE* CBinaryData::operator[](ULONG index) {
    if (index >= m_size)
        throw std::invalid_argument("Invalid index at CBinaryData::operator[]");
    // Valid until the buffer grows or is cleared.
    return m_data.get() + index;
}

void CBinaryData::Clear() {
    m_data.reset();
    m_size = 0;
    m_capacity = 0;
}
