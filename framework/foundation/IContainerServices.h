#pragma once
#include "platform/com/ComPtr.h"

#include <string>
#include <vector>

struct IFdtContainer;

// IContainerServices: the frame application's services as the DTM uses them:
// user interfaces, data-set lock, borrowing other DTMs, user dialogs and the
// topology below the DTM's channels.
// Thread: any COM-initialised thread. Owner: the DTM object; holders keep a
// non-owning pointer.
class IContainerServices {
public:
    virtual ~IContainerServices() = default;
    virtual bool OpenActiveXControlRequest(const std::wstring& functionCall) = 0;
    // Decoupled: the close runs later on the DTM's own thread.
    virtual bool CloseActiveXRequest(const std::wstring& invokeId, bool decoupled) = 0;
    virtual bool LockDataSet() = 0;
    virtual bool UnlockDataSet() = 0;
    // The DTM the frame knows under the tag, or null.
    virtual ComPtr<IUnknown> GetDTMForSystemTag(const std::wstring& systemTag) = 0;
    virtual bool ReleaseDTMForSystemTag(const std::wstring& systemTag) = 0;
    virtual bool IsProtocolRequired(const std::wstring& childSystemTag, const std::wstring& protocolId) = 0;
    // Appends the system tags of the linked DTMs; never throws.
    virtual void GetLinkedDTMs(const std::wstring& first, const std::wstring& second,
                               std::vector<std::wstring>& systemTags) = 0;
    // The answer document, empty when there is none.
    virtual std::wstring UserDialog(const std::wstring& userMessage) = 0;
    // A new reference the caller adopts; null without a container.
    virtual IFdtContainer* GetFrameActiveX() = 0;
    virtual void GetChildren(const std::wstring& channel, std::vector<std::wstring>& systemTags) = 0;
    virtual void DeleteChild(const std::wstring& channel, const std::wstring& childSystemTag) = 0;
    virtual std::wstring CreateChild(const std::wstring& channel, const std::wstring& childDescription) = 0;
};
