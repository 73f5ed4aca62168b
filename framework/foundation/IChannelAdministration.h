#pragma once
// IChannelAdministration: the DTM's own FDT channel objects, as the process
// channels of the device model and the DTM's parameter document reach them.
// Implemented by the DTM framework base object, which is the owner of every
// channel it makes.
// Thread: the DTM's apartment. Owner: the DTM object; holders keep a
// non-owning pointer.
#include "platform/com/ComPtr.h"

#include <string>

class IChannelCallback;
class IChannelCommunicationCallback;
struct IChannelDictionary;
struct IFdtChannel;

class IChannelAdministration {
public:
    virtual ~IChannelAdministration() = default;
    // Stores the channel in the channel dictionary under the name.
    virtual void AddChannel(const std::wstring& name, ComPtr<IUnknown> channel) = 0;
    // A new channel of the kind owned by this DTM, the other values handed to
    // it unchanged; null when it cannot be made.
    virtual ComPtr<IFdtChannel> CreateChannel(LONG kind, IChannelCommunicationCallback* communication,
                                              IChannelCallback* callback, LONG context) = 0;
    // The channel dictionary with a reference for the caller; null without one.
    virtual ComPtr<IChannelDictionary> GetChannelDictionary() = 0;
};
