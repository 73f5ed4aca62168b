#pragma once
// INameLookup: parameter and command ids to names and back; the first
// registration wins in each direction.
// Thread: the device model's.
#include <cstdint>
#include <string>

class INameLookup {
public:
    virtual ~INameLookup() = default;
    virtual std::wstring GetNameForID(std::int32_t id) const = 0;
    // Throws CBaseException 512 for a name without id.
    virtual std::int32_t GetIDForName(const std::wstring& name) const = 0;
    virtual void AddName(std::int32_t id, const std::wstring& name) = 0;
    virtual bool HasName(const std::wstring& name) const = 0;
    virtual bool HasID(std::int32_t id) const = 0;
};
