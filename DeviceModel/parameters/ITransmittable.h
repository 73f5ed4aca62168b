#pragma once
// ITransmittable: the raw-value face of a parameter, used by the HART layer
// to move value bytes between the data set and request and reply frames.
// Thread: that of the data set's user.
#include <cstdint>
#include <span>
#include <string>

#include "platform/system/Types.h"

class ITransmittable {
public:
    virtual ~ITransmittable() = default;
    // Stores received bytes (at least GetValueSize of them); returns whether
    // evaluation entries ran.
    virtual bool SetRawValue(std::span<const BYTE> bytes) = 0;
    virtual std::uint32_t GetValueSize() = 0;
    // The value's bytes in the committed buffer; valid until that buffer grows.
    virtual const BYTE* GetRawValue() = 0;
    virtual const BYTE* GetValueData() = 0;
    virtual std::int32_t GetKind() const = 0;
    virtual std::wstring GetAdditionalDescription() const = 0;
};
