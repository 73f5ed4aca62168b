#pragma once
#include <cstdint>
#include <string_view>

// SchemaVersion: a four-number version (major, minor, release, build), as the
// HART communication schema and the frame's FDT version carry it.
// A plain value; no locking.
struct SchemaVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t release = 0;
    std::int32_t build = 0;

    void Reset() { Set(0, 0, 0, 0); }
    void Set(std::int32_t majorValue, std::int32_t minorValue, std::int32_t releaseValue,
             std::int32_t buildValue);
    // The difference (this minus the other) of the first field that differs;
    // 0 when equal, negative when this version is older.
    std::int32_t Compare(std::int32_t majorValue, std::int32_t minorValue, std::int32_t releaseValue,
                         std::int32_t buildValue) const;
    std::int32_t Compare(const SchemaVersion& other) const;
    // Fills the fields from a dotted text: major before the first ".", then one
    // digit each for minor, release and build from the part after the last
    // ".". A failure is logged and leaves the fields not yet written; never
    // throws.
    void Parse(std::wstring_view text);
};
