/*
 * Implements a stream over a growable byte vector, and a helper that reads out a whole stream
 * through its interface. A stream and its clones hold the same bytes through a shared pointer, and
 * a mutex next to the bytes guards their content and size. Each stream keeps its own position
 * outside that lock. Sizes are capped at kMaxMemoryStreamSize, which lets byte counts fit a ULONG.
 */
#include "platform/com/Stream.h"

#include "platform/com/ComObject.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>

namespace {
// The bytes of a memory stream, shared by the stream and its clones.
struct SharedBytes {
    std::mutex mutex;
    std::vector<BYTE> bytes; // guarded by mutex
};

// A memory stream: its own position over shared bytes. Owned by its
// references. Counts in the runtime's module, not in that of its creator.
class MemoryStream final : public ComObject<MemoryStream, IStream> {
public:
    // An empty stream of its own.
    MemoryStream() : MemoryStream(std::make_shared<SharedBytes>(), 0) {}
    // A clone: the same bytes, a position of its own.
    MemoryStream(std::shared_ptr<SharedBytes> data, ULONGLONG position)
        : m_data(std::move(data)), m_position(position) {}

    static std::span<const InterfaceEntry<MemoryStream>> InterfaceMap() {
        static constexpr InterfaceEntry<MemoryStream> kMap[] = {
            InterfaceOf<MemoryStream, IStream>(), InterfaceOf<MemoryStream, ISequentialStream>()};
        return kMap;
    }

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        if (read)
            *read = 0;
        if (!buffer && size)
            return STG_E_INVALIDPOINTER;
        const std::lock_guard lock(m_data->mutex);
        const auto& bytes = m_data->bytes;
        // The position may lie past the end after a Seek or a shrinking SetSize, and the unsigned
        // subtraction would wrap there. With 10 bytes, position 8 and size 5, 2 bytes are copied,
        // the position becomes 10 and the result is S_FALSE.
        const ULONGLONG available = m_position < bytes.size() ? bytes.size() - m_position : 0;
        const auto count = static_cast<ULONG>(std::min<ULONGLONG>(size, available));
        // With nothing to copy the buffer may be null, so memcpy is skipped.
        if (count)
            std::memcpy(buffer, bytes.data() + m_position, count);
        m_position += count;
        if (read)
            *read = count;
        return count == size ? S_OK : S_FALSE;
    }

    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
        if (written)
            *written = 0;
        if (!buffer && size)
            return STG_E_INVALIDPOINTER;
        const std::lock_guard lock(m_data->mutex);
        auto& bytes = m_data->bytes;
        // The sum cannot wrap: Seek keeps the position within the signed 64-bit range, and size
        // has only 32 bits. A write that would pass the limit is refused whole, with bytes and
        // position unchanged.
        const ULONGLONG end = m_position + size;
        if (end > kMaxMemoryStreamSize)
            return STG_E_MEDIUMFULL;
        // Only a write that passes the end grows the vector, and resize zero-fills the gap. With 4
        // bytes and position 10, writing 3 gives 13 bytes, of which 4 to 9 are zero. A write of
        // size 0 never grows it.
        if (size && end > bytes.size()) {
            const HRESULT hr = Resize(bytes, end);
            if (FAILED(hr))
                return hr;
        }
        if (size)
            std::memcpy(bytes.data() + m_position, buffer, size);
        m_position = end;
        if (written)
            *written = size;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<LONGLONG>(m_position);
            break;
        case STREAM_SEEK_END: {
            // Only this origin looks at the shared bytes, so only it takes the lock.
            const std::lock_guard lock(m_data->mutex);
            base = static_cast<LONGLONG>(m_data->bytes.size());
            break;
        }
        default:
            return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target = 0;
        // A target that overflows or lies before the start fails and leaves the position alone.
        // With 10 bytes, moving -4 from the end gives 6, while -11 is refused.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<ULONGLONG>(target);
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }

    // No position changes, neither here nor in a clone, so shrinking can leave positions past the
    // end. Added bytes are zero.
    HRESULT SetSize(ULARGE_INTEGER newSize) override {
        if (newSize.QuadPart > kMaxMemoryStreamSize)
            return STG_E_MEDIUMFULL;
        const std::lock_guard lock(m_data->mutex);
        return Resize(m_data->bytes, newSize.QuadPart);
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) override {
        if (read)
            read->QuadPart = 0;
        if (written)
            written->QuadPart = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        // The bytes are copied out under the lock and written after it is released. The target may
        // be a clone with the same mutex, which is not recursive, so writing under the lock would
        // deadlock.
        std::vector<BYTE> chunk;
        {
            const std::lock_guard lock(m_data->mutex);
            const auto& bytes = m_data->bytes;
            const ULONGLONG available = m_position < bytes.size() ? bytes.size() - m_position : 0;
            const ULONGLONG count = std::min(size.QuadPart, available);
            chunk.assign(bytes.begin() + static_cast<std::ptrdiff_t>(m_position),
                         bytes.begin() + static_cast<std::ptrdiff_t>(m_position + count));
            m_position += count;
        }
        if (read)
            read->QuadPart = chunk.size();
        ULONG done = 0;
        // The size cap makes the cast lossless. The result is the target's own, and the bytes it
        // took are reported apart from the bytes read.
        const HRESULT hr = target->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &done);
        if (written)
            written->QuadPart = done;
        return hr;
    }

    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        // The flags can be ignored because there is no name to leave out: the reset above has
        // already made pwcsName null.
        stat->type = STGTY_STREAM;
        const std::lock_guard lock(m_data->mutex);
        stat->cbSize.QuadPart = m_data->bytes.size();
        return S_OK;
    }

    HRESULT Clone(IStream** stream) override {
        if (!stream)
            return STG_E_INVALIDPOINTER;
        // The clone starts at this stream's current position and shares ownership of the bytes, so
        // they outlive whichever stream goes first.
        return CreateInstance<MemoryStream>(IID_IStream, reinterpret_cast<void**>(stream), m_data,
                                            m_position);
    }

private:
    ~MemoryStream() override = default;

    // The caller holds the mutex and has checked the size limit. A failed allocation leaves the
    // vector as it was and becomes an error code, so that the exception does not cross the
    // interface.
    static HRESULT Resize(std::vector<BYTE>& bytes, ULONGLONG size) {
        try {
            bytes.resize(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    std::shared_ptr<SharedBytes> m_data;
    ULONGLONG m_position; // used by one thread at a time, as the stream's position is
};
} // namespace

HRESULT CreateMemoryStream(IStream** stream) {
    if (!stream)
        return E_POINTER;
    return CreateInstance<MemoryStream>(IID_IStream, reinterpret_cast<void**>(stream));
}

HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL, IStream** stream) {
    // Cleared before the handle check, so a refused handle also leaves the caller a null stream. A
    // null stream pointer with a null handle is answered by CreateMemoryStream with E_POINTER.
    if (stream)
        *stream = nullptr;
    if (global)
        return E_INVALIDARG;
    return CreateMemoryStream(stream);
}

// Uses only IStream calls, so the stream need not be a memory stream. It notes the position, asks
// for the size, rewinds, reads once and seeks back. The output is cleared first, so an early
// failure leaves it empty.
HRESULT GetMemoryStreamBytes(IStream* stream, std::vector<BYTE>& bytes) {
    bytes.clear();
    if (!stream)
        return E_POINTER;
    ULARGE_INTEGER position{};
    HRESULT hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &position);
    if (FAILED(hr))
        return hr;
    STATSTG stat{};
    hr = stream->Stat(&stat, STATFLAG_NONAME);
    // Checked before the resize, because the size is later cast to a ULONG for Read.
    if (SUCCEEDED(hr))
        hr = stat.cbSize.QuadPart > kMaxMemoryStreamSize ? STG_E_MEDIUMFULL : S_OK;
    if (SUCCEEDED(hr))
        hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) {
        bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
        ULONG read = 0;
        hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        // Trims the buffer to what arrived, since the stream may deliver less than Stat announced.
        // The S_FALSE of a short read is no failure here.
        bytes.resize(read);
    }
    // The position is put back even when a step above failed. That earlier failure is returned in
    // preference to the result of this seek.
    const HRESULT restored =
        stream->Seek(LARGE_INTEGER{static_cast<LONGLONG>(position.QuadPart)}, STREAM_SEEK_SET, nullptr);
    return FAILED(hr) ? hr : restored;
}
