#pragma once
// ICommunication: the device model's parameter-level communication: read or
// write one parameter in the device, or handle a queued request.
// Thread: the DTM core's worker thread. Owner: the device model.
#include <cstdint>

class CBaseLibraryInterfaces;
class ICommunicationOptimizer;
class IOperations;
struct CommunicationRequest;

class ICommunication {
public:
    virtual ~ICommunication() = default;
    // Both throw CBaseException for a failure, after logging and signalling it.
    virtual void ReadParameter(std::int32_t parameterId) = 0;
    virtual void WriteParameter(std::int32_t parameterId, bool reReadRelated) = 0;
    virtual void HandleCommunicationRequest(const CommunicationRequest* request) = 0;
    // Null when the service keeps no read optimizer.
    virtual ICommunicationOptimizer* GetCommunicationOptimizer() = 0;
    // Takes what the protocol needs from the bundle (not kept).
    virtual void SetBaseLibraryInterfaces(CBaseLibraryInterfaces* bundle) = 0;
    virtual void SetOperations(IOperations* operations) = 0;
};
