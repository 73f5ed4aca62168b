#pragma once
// IEngineerEdits: the engineer's edits of the online data set, as the device
// model's own work meets them. A method page's entry is such an edit, of the
// work that runs the method: its commands send it, and it ends with that
// work. A command that no write gave its values (a method's, a raw one)
// carries, for a value another edit waits with, what the device holds:
// never that edit, which only its own write sends.
// Thread: the thread that executes commands, with the parameters' critical
// section held: implementations take only locks ordered after it.
#include <cstdint>
#include <vector>

class IParameters;

class IEngineerEdits {
public:
    using Bytes = std::vector<unsigned char>;

    virtual ~IEngineerEdits() = default;
    // A method page stored the engineer's entry into the online value of
    // `parameters`; `before`: what the set held just before.
    virtual void EnteredInMethod(IParameters& parameters, std::int32_t parameterId, Bytes before) = 0;
    // What such a command sends for the value in place of the online set's
    // bytes; empty: those bytes.
    virtual Bytes CarriedInPlace(std::int32_t parameterId) = 0;
};
