#pragma once
// Byte streams: ISequentialStream and IStream in their documented slot order,
// and a growable memory stream.
#include "platform/com/Unknown.h"

#include <vector>

struct LARGE_INTEGER {
    LONGLONG QuadPart;
};
struct ULARGE_INTEGER {
    ULONGLONG QuadPart;
};

// Seek origins.
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// Stat flags and element types.
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;
inline constexpr DWORD STGTY_STREAM = 2;

struct STATSTG {
    LPOLESTR pwcsName; // allocated with SysAllocString-compatible memory; memory streams have none
    DWORD type;
    ULARGE_INTEGER cbSize;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
};

struct ISequentialStream : IUnknown {
    static constexpr IID kIid = MakeGuid("0C733A30-2A1C-11CE-ADE5-00AA0044773D");
    // S_FALSE when fewer bytes than asked were read; *read says how many.
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;

protected:
    ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
    static constexpr IID kIid = MakeGuid("0000000C-0000-0000-C000-000000000046");
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                           ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** stream) = 0;

protected:
    ~IStream() = default;
};

inline constexpr const IID& IID_ISequentialStream = ISequentialStream::kIid;
inline constexpr const IID& IID_IStream = IStream::kIid;

// The largest size of a memory stream; beyond it writes and SetSize fail with
// STG_E_MEDIUMFULL, as a 32-bit global memory block would.
inline constexpr ULONGLONG kMaxMemoryStreamSize = 0xFFFFFFFFull;

// A new, empty memory stream that grows as it is written. Seeking past the end
// is allowed; a write there fills the gap with zeros. Region locks answer
// STG_E_INVALIDFUNCTION; Commit and Revert do nothing. Clone gives a stream
// over the same bytes with its own position.
// Thread: clones may be used from different threads; the bytes are guarded.
HRESULT CreateMemoryStream(IStream** stream);

using HGLOBAL = void*;
// The well-known form of CreateMemoryStream. There are no global memory
// handles here: `global` must be null (else E_INVALIDARG), and the memory is
// always released with the last stream.
HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL deleteOnRelease, IStream** stream);

// Every byte of a stream, read from the start; the stream's position is kept.
HRESULT GetMemoryStreamBytes(IStream* stream, std::vector<BYTE>& bytes);
