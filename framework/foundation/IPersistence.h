#pragma once
#include <string>

// IPersistence: an object whose state is saved with the DTM's data set as one
// XML text. The persistence manager keeps the registered objects in
// registration order, saves their WriteToXML texts and hands them back
// through ReadFromXML on load.
// Thread: the caller serialises access. Owner: the object's creator; the
// persistence manager only keeps its address.
class IPersistence {
public:
    virtual ~IPersistence() = default;
    virtual void ReadFromXML(const std::wstring& text) = 0;
    virtual std::wstring WriteToXML() = 0;
    virtual bool IsDirty() = 0;
    virtual void ResetDirty() = 0;
};
