#pragma once
// IDTMBaseCallback: the hooks through which the DTM's framework reaches its
// device-specific part. Only the hooks the DTM's data objects call are
// declared here; the framework core adds the others.
// Thread: the thread of the FDT call. Owner: the DTM object; holders keep a
// non-owning pointer.
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <string>

class IDTMBaseCallback {
public:
    virtual ~IDTMBaseCallback() = default;
    // Runs a plain function. `pending` true means the device part reports the
    // end itself later.
    virtual bool Callback_ExecuteFunction(std::int32_t functionId, const std::wstring& invokeId,
                                          std::wstring& result, bool& pending) = 0;
    // May change the functions document after its status update.
    virtual void Callback_UpdateFunctions(const XmlDocument& functions, std::int32_t operationPhase) = 0;
};
