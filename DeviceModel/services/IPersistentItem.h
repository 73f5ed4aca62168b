#pragma once
// IPersistentItem: a named piece of additional state that the device model's
// persistence document carries beside the two data sets.
// Thread: the caller of the persistence service. Owner: whoever registers it;
// the service only keeps its address.
#include <cstdint>
#include <string>

class IPersistentItem {
public:
    virtual ~IPersistentItem() = default;
    // Takes the item's state from the text it wrote.
    virtual void ReadFromXML(const std::wstring& text) = 0;
    // The item's state as text; the persistence service passes flags 0.
    virtual std::wstring WriteToXML(std::int32_t flags) = 0;
};
