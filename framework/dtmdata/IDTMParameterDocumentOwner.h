#pragma once
// IDTMParameterDocumentOwner: what the DTM's own parameter document reads of
// the DTM when it refreshes itself: status, hooks, channels, persistence and
// device type. Implemented by the DTM framework core.
// Thread: the thread of the FDT call that refreshes the document. Owner: the
// DTM; the document keeps a non-owning pointer.
#include "platform/com/ComPtr.h"

class CDeviceType;
class CPersistenceManager;
class IDTMBaseCallback;
class IDTMStatus;
struct IChannelDictionary;

class IDTMParameterDocumentOwner {
public:
    virtual ~IDTMParameterDocumentOwner() = default;
    virtual IDTMStatus& GetStatus() = 0;
    virtual IDTMBaseCallback& GetCallback() = 0;
    // The DTM's channel objects; null when it has none.
    virtual ComPtr<IChannelDictionary> GetChannelDictionary() = 0;
    virtual CPersistenceManager& GetPersistenceManager() = 0;
    virtual CDeviceType& GetDeviceType() = 0;
};
