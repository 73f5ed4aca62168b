/*
 * Holds named COM objects in the order they were added and hands them out by position or by name,
 * each name once. The methods that touch the list take m_lock; references being dropped are first
 * moved aside, so that an object's own teardown code does not run under the lock.
 */
#include "satellite/ChannelDictionary.h"

#include <algorithm>

std::span<const InterfaceEntry<CChannelDictionary>> CChannelDictionary::InterfaceMap() {
    static constexpr InterfaceEntry<CChannelDictionary> kMap[] = {
        InterfaceOf<CChannelDictionary, IChannelDictionary, DispatchImpl<IChannelDictionary>>(),
        InterfaceOf<CChannelDictionary, IChannelDictionaryAdministration,
                    DispatchImpl<IChannelDictionaryAdministration>>(),
        InterfaceOf<CChannelDictionary, IDispatch, DispatchImpl<IChannelDictionary>>(),
    };
    // The map is static, so the span stays valid after the return. A request for IDispatch is
    // answered through IChannelDictionary.
    return kMap;
}

HRESULT CChannelDictionary::GetItem(VARIANT key, IUnknown** item) {
    if (!item)
        return E_POINTER;
    *item = nullptr;
    ComPtr<IUnknown> found;
    {
        std::lock_guard guard(m_lock);
        if (key.vt == VT_I4) {
            // Positions count from 1: 1 reads m_items[0], while 0 or size + 1 gives S_FALSE and a
            // null item.
            const LONG position = key.lVal;
            if (position < 1 || static_cast<std::size_t>(position) > m_items.size())
                return S_FALSE;
            found = m_items[static_cast<std::size_t>(position - 1)].item;
        } else if (key.vt == VT_BSTR) {
            // A null BSTR means the empty name, as in Add.
            const std::wstring name =
                key.bstrVal ? std::wstring(key.bstrVal, SysStringLen(key.bstrVal)) : L"";
            const auto entry =
                std::find_if(m_items.begin(), m_items.end(), [&](const Entry& e) { return e.name == name; });
            if (entry == m_items.end())
                return S_FALSE;
            found = entry->item;
        } else {
            return E_INVALIDARG;
        }
    }
    *item = found.Detach();
    return S_OK;
}

HRESULT CChannelDictionary::GetCount(LONG* count) {
    if (!count)
        return E_POINTER;
    std::lock_guard guard(m_lock);
    *count = static_cast<LONG>(m_items.size());
    return S_OK;
}

HRESULT CChannelDictionary::Add(BSTR name, IUnknown* item) {
    if (!item)
        return E_POINTER;
    const std::wstring key = name ? std::wstring(name, SysStringLen(name)) : L"";
    // Declared ahead of the guard, so it is destroyed after the unlock and the old object is
    // released outside the lock.
    ComPtr<IUnknown> replaced;
    std::lock_guard guard(m_lock);
    const auto entry =
        std::find_if(m_items.begin(), m_items.end(), [&](const Entry& e) { return e.name == key; });
    if (entry == m_items.end()) {
        m_items.push_back({key, ComPtr<IUnknown>(item)});
        return S_OK;
    }
    // The replaced entry keeps its position.
    replaced = std::exchange(entry->item, ComPtr<IUnknown>(item));
    return S_OK;
}

HRESULT CChannelDictionary::RemoveAll() {
    std::vector<Entry> released;
    {
        std::lock_guard guard(m_lock);
        released.swap(m_items);
    }
    return S_OK;
}
