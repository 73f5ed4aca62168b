#pragma once
// CStorageHeader: the front of the persisted data set: the format identifier
// text, the version and the number of persistent objects stored. It writes
// version 4 and reads versions 0 (no header) to 4; a higher version reads as
// 4. Texts of the data set are read through ReadStoredText, which checks the
// stored byte count against the bytes left before it reads.
// Thread: not thread-safe; the persistence manager serialises its use.
// Owner: the persistence manager.
#include "framework/foundation/StreamWrapper.h"

#include <string>
#include <string_view>

class CStorageHeader {
public:
    static constexpr std::wstring_view kFormatIdentifier = L"786733B6-1A38-4008-8279-35199C31106C";
    static constexpr DWORD kCurrentVersion = 4;

    virtual ~CStorageHeader() = default;

    // Sets the version to the current one and writes the three header fields.
    void Write(CStreamWrapper& stream);
    // At the stream's current position: a first text that is not the format
    // identifier, or that cannot be read, means a stream without header
    // (version 0, count 0), and the position goes back to where it was.
    void Read(CStreamWrapper& stream);

    DWORD GetVersion() const { return m_version; }
    DWORD GetObjectCount() const { return m_objectCount; }
    void SetObjectCount(DWORD count) { m_objectCount = count; }

private:
    std::wstring m_formatIdentifier{kFormatIdentifier};
    DWORD m_version = kCurrentVersion;
    DWORD m_objectCount = 0;
};

// One text of the data set. An odd byte count, or one beyond the end of the
// stream, is a stream error (522) before anything is allocated; so is a text
// that ends early.
std::wstring ReadStoredText(CStreamWrapper& stream);
