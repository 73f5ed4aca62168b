#pragma once
// IReplyListener: hears, for each value a device reply carries for the online
// data set, what the device holds now, whether or not the reply stored it
// (an edit made while the command was on its way keeps the set). It
// answers false when the online set's value must stay all the same: an edit
// waiting for its write, which sends what was typed. `storable`: whether the
// edit stamps let the reply store the value; when not, the online set holds
// something else than the device, unless an edit waits for its write.
// Thread: the thread that executes commands, with the parameters' critical
// section held: implementations take only locks ordered after it.
#include <cstdint>
#include <span>

class IReplyListener {
public:
    virtual ~IReplyListener() = default;
    virtual bool DeviceHolds(std::int32_t parameterId, std::span<const unsigned char> bytes,
                             bool storable) = 0;
};
