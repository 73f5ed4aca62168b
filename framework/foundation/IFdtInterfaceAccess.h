#pragma once
#include "platform/com/ComPtr.h"

struct IFdtCommunication;
struct IFdtContainer;
struct IDtmEvents;
struct IDtmEvents2;
struct IDtmAuditTrailEvents;

// IFdtInterfaceAccess: the frame application's interfaces, each fetched from
// the global interface table so that it is usable on the calling thread, as a
// new reference the caller adopts (ComPtr::Adopt); null when the frame handed
// over no such interface. The frame interfaces stay incomplete types here. Implemented by the same
// framework object as IDTMStatus.
// Thread: any COM-initialised thread. Owner: the DTM object.
class IFdtInterfaceAccess {
public:
    virtual ~IFdtInterfaceAccess() = default;
    virtual IFdtCommunication* GetFdtCommunication() = 0;
    virtual IFdtContainer* GetFdtContainer() = 0;
    virtual IDtmEvents* GetDtmEvents() = 0;
    virtual IDtmEvents2* GetDtmEvents2() = 0;
    // The frame's scan-event interface.
    virtual IUnknown* GetScanEvents() = 0;
    virtual IDtmAuditTrailEvents* GetDtmAuditTrailEvents() = 0;
};
