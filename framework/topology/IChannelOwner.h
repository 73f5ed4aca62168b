#pragma once
// IChannelOwner: what a channel uses of the DTM that created it: the state
// checks and status texts, the signals to the frame, the container services
// for child DTMs, the counted data-set lock and the persistent repository.
// Implemented by the DTM framework core. The owner detaches its channels
// (CChannel::DetachOwner) before it goes, since the frame may keep them;
// its end waits for the channels' calls under way (EnterCall) first.
// Thread: the DTM's apartment; EnterCall and LeaveCall any. Owner: the DTM;
// channels keep a plain pointer.
class IContainerServices;
class IDTMNotification;
class IDTMStatus;
class IRepository;

class IChannelOwner {
public:
    virtual ~IChannelOwner() = default;
    virtual IDTMStatus& GetStatus() = 0;
    virtual IDTMNotification& GetNotification() = 0;
    virtual IContainerServices& GetContainerServices() = 0;
    // The counted data-set lock at the frame; false when refused.
    virtual bool LockDataSet() = 0;
    virtual bool UnlockDataSet() = 0;
    virtual IRepository& GetRepository() = 0;
    // A channel's call begins: until its LeaveCall the owner and all it
    // holds stay. False once the owner's end began (nothing of it is used).
    virtual bool EnterCall() = 0;
    virtual void LeaveCall() = 0;
};
