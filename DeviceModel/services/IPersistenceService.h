#pragma once
// IPersistenceService: the device model's persistence service: its face for
// the DTM's data set and the registry of additional data items.
// Thread: the thread that loads or saves the DTM's data set. Owner: the
// device model.
#include <string>

class IPersistence;
class IPersistentItem;

class IPersistenceService {
public:
    virtual ~IPersistenceService() = default;
    // The object the DTM registers with its data set.
    virtual IPersistence* GetPersistence() = 0;
    // The first item registered under a name stays; the item is not owned.
    virtual void AddAdditionalData(IPersistentItem* item, std::wstring name) = 0;
    // Null when nothing is registered under the name.
    virtual IPersistentItem* GetAdditionalData(std::wstring name) = 0;
};
