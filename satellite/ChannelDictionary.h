#pragma once
// CChannelDictionary: the satellite class that holds a DTM's channel objects
// by name, in the order they were added, for the DTM and its parameter document.
// Thread: any; m_lock guards m_items and is never held while an item is
// released. Owner: reference-counted (the DTM holds it and hands out references).
#include "platform/com/ComObject.h"
#include "platform/com/DispatchImpl.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/satellite/IChannelDictionaryAdministration.h"

#include <mutex>
#include <string>
#include <vector>

class CChannelDictionary final : public ComObject<CChannelDictionary, DispatchImpl<IChannelDictionary>,
                                                  DispatchImpl<IChannelDictionaryAdministration>> {
public:
    static constexpr CLSID kClsid = CLSID_ChannelDictionary;

    static std::span<const InterfaceEntry<CChannelDictionary>> InterfaceMap();

    HRESULT GetItem(VARIANT key, IUnknown** item) override;
    HRESULT GetCount(LONG* count) override;
    HRESULT Add(BSTR name, IUnknown* item) override;
    HRESULT RemoveAll() override;

private:
    ~CChannelDictionary() override = default;

    struct Entry {
        std::wstring name;
        ComPtr<IUnknown> item;
    };

    std::mutex m_lock;
    std::vector<Entry> m_items; // guarded by m_lock
};
