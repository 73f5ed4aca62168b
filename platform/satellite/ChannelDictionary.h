#pragma once
// CChannelDictionary: the satellite class that holds a DTM's channel objects
// in the order they were added, for the DTM and its parameter document.
// Thread: any; m_lock guards m_channels and is never held while a channel is
// called. Owner: reference-counted (the DTM holds it and hands out references).
#include "platform/com/ComObject.h"
#include "platform/com/DispatchImpl.h"
#include "platform/satellite/IChannelDictionary.h"

#include <mutex>
#include <vector>

class CChannelDictionary final : public ComObject<CChannelDictionary, DispatchImpl<IChannelDictionary>> {
public:
    static constexpr CLSID kClsid = MakeGuid("F618AC3D-D040-47A8-9A8D-C46C581A10C3");

    HRESULT GetItem(VARIANT position, IUnknown** channel) override;
    HRESULT GetCount(LONG* count) override;
    HRESULT Add(IUnknown* channel) override;
    HRESULT RemoveAll() override;

private:
    ~CChannelDictionary() override = default;

    std::mutex m_lock;
    std::vector<ComPtr<IUnknown>> m_channels; // guarded by m_lock
};
