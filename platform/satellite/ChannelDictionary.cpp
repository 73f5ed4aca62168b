/*
 * Keeps channel references in insertion order and hands them out by one-based position, locking
 * m_lock around each access to the vector.
 */
#include "platform/satellite/ChannelDictionary.h"

HRESULT CChannelDictionary::GetItem(VARIANT position, IUnknown** channel) {
    if (!channel)
        return E_POINTER;
    *channel = nullptr;
    if (position.vt != VT_I4)
        return E_INVALIDARG;
    ComPtr<IUnknown> found;
    {
        std::lock_guard guard(m_lock);
        const LONG index = position.lVal;
        // With 3 channels, position 3 reads element 2, while 0 and 4 give S_FALSE, a success code,
        // with a null channel.
        if (index < 1 || static_cast<std::size_t>(index) > m_channels.size())
            return S_FALSE;
        found = m_channels[static_cast<std::size_t>(index - 1)];
    }
    *channel = found.Detach();
    return S_OK;
}

HRESULT CChannelDictionary::GetCount(LONG* count) {
    if (!count)
        return E_POINTER;
    std::lock_guard guard(m_lock);
    *count = static_cast<LONG>(m_channels.size());
    return S_OK;
}

HRESULT CChannelDictionary::Add(IUnknown* channel) {
    if (!channel)
        return E_POINTER;
    std::lock_guard guard(m_lock);
    m_channels.emplace_back(channel);
    return S_OK;
}

HRESULT CChannelDictionary::RemoveAll() {
    // Declared outside the locked block so the channels are released after m_lock is free; a
    // Release that called back here would otherwise deadlock.
    std::vector<ComPtr<IUnknown>> released;
    {
        std::lock_guard guard(m_lock);
        released.swap(m_channels);
    }
    return S_OK;
}
