/*
 * Writes and reads the front of the persisted data set, and reads its length-prefixed texts. Read
 * takes the first text through ReadStoredText; only a match with the format identifier lets the
 * version and count be read, otherwise the stored position is restored. ReadStoredText measures
 * what is left in the stream before the shared text routine runs.
 */
#include "framework/dtmdata/StorageHeader.h"

#include "framework/foundation/BaseException.h"

#include <algorithm>

namespace {
constexpr auto kReadText = L"ReadStoredText";

[[noreturn]] void ThrowStreamError(const std::wstring& details) {
    throw CBaseException(ZELMAR_LOCATION(kReadText), ErrorCode::kStreamError, details);
}

ULONGLONG Seek(IStream* stream, LONGLONG move, DWORD origin) {
    ULARGE_INTEGER position{};
    const HRESULT hr = stream->Seek(LARGE_INTEGER{move}, origin, &position);
    if (hr != S_OK)
        ThrowStreamError(std::to_wstring(hr));
    return position.QuadPart;
}
} // namespace

std::wstring ReadStoredText(CStreamWrapper& stream) {
    const DWORD byteCount = stream.ReadDWORD(); // 528 without a stream, 522 when short
    IStream* source = stream.GetStream();
    const ULONGLONG start = Seek(source, 0, STREAM_SEEK_CUR);
    const ULONGLONG end = Seek(source, 0, STREAM_SEEK_END);
    Seek(source, static_cast<LONGLONG>(start), STREAM_SEEK_SET);
    if (byteCount % 2 != 0)
        ThrowStreamError(L"Odd text byte count " + std::to_wstring(byteCount));
    // With start 4, end 20 and a count of 18, 18 > 16 is refused. The test for end < start comes
    // first because the unsigned difference would otherwise wrap to a huge value.
    if (end < start || byteCount > end - start)
        ThrowStreamError(L"Text byte count " + std::to_wstring(byteCount) + L" beyond the end of the stream");
    // The count is read again by the shared text routine.
    Seek(source, static_cast<LONGLONG>(start) - 4, STREAM_SEEK_SET);
    return stream.ReadString();
}

void CStorageHeader::Write(CStreamWrapper& stream) {
    m_version = kCurrentVersion;
    stream.WriteString(m_formatIdentifier);
    stream.WriteDWORD(m_version);
    stream.WriteDWORD(m_objectCount);
}

void CStorageHeader::Read(CStreamWrapper& stream) {
    // Stored before the first read, because the attempt may move the position even when it throws.
    stream.StoreSeekPointer();
    bool hasHeader = false;
    try {
        hasHeader = ReadStoredText(stream) == m_formatIdentifier;
    } catch (...) {
        // Whatever the first text is, a stream without header starts with it.
    }
    if (!hasHeader) {
        m_version = 0;
        m_objectCount = 0;
        stream.RestoreSeekPointer();
        return;
    }
    m_version = std::min(stream.ReadDWORD(), kCurrentVersion);
    m_objectCount = stream.ReadDWORD();
}
