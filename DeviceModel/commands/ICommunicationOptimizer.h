#pragma once
// ICommunicationOptimizer: the parameter ids whose values a queued or running
// read will deliver, so that a read request for any of them is not queued
// twice. None of its operations throws.
// Thread: any; implementations guard their own state.
#include <cstdint>

class ICommunicationOptimizer {
public:
    virtual ~ICommunicationOptimizer() = default;
    virtual void Remove(std::int32_t parameterId) = 0;
    virtual void Remember(std::int32_t parameterId) = 0;
    // True when reading the parameter would bring something not yet pending;
    // the ids its read command delivers are then pending.
    virtual bool NeedsCommand(std::int32_t parameterId) = 0;
    virtual void Clear() = 0;
    // Takes every id that the parameter's read command delivers out of the set.
    virtual void ReleaseReadCommand(std::int32_t parameterId) = 0;
};
