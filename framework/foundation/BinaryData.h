#pragma once
#include "platform/system/Types.h"

#include <memory>
#include <string_view>

// CBinaryData: a growable byte buffer with a bounds check on indexing; the
// bytes between size and capacity are zero after growth.
// Thread: not thread-safe; its owner serialises access. Owner: its user.
class CBinaryData {
public:
    CBinaryData() = default;
    CBinaryData(const CBinaryData&) = delete;
    CBinaryData& operator=(const CBinaryData&) = delete;
    virtual ~CBinaryData() = default;

    // Grows the block to `capacity` bytes, keeping the content; never shrinks.
    void Reserve(ULONG capacity);
    // Copies `count` bytes; null bytes or count 0 empty the buffer.
    void Assign(const BYTE* bytes, ULONG count);
    // Hexadecimal text, blanks removed first when asked; an odd number of
    // digits throws std::invalid_argument.
    void FromHexString(std::wstring_view text, bool removeBlanks);
    // The byte at `index`; std::invalid_argument beyond the size.
    BYTE* operator[](ULONG index);
    void Clear();

    const BYTE* Data() const { return m_data.get(); }
    ULONG Size() const { return m_size; }
    ULONG Capacity() const { return m_capacity; }

private:
    std::unique_ptr<BYTE[]> m_data;
    ULONG m_size = 0;
    ULONG m_capacity = 0;
};
