/*
 * Finds and stores facts under one mutex; the shared pointers handed out stay valid after the map
 * is emptied.
 */
#include "framework/topology/ChannelTextMemo.h"

std::shared_ptr<const ChannelTextFacts> ChannelTextMemo::Find(const std::wstring& text) const {
    MutexLock guard(m_lock);
    const auto found = m_facts.find(text);
    return found != m_facts.end() ? found->second : nullptr;
}

std::shared_ptr<const ChannelTextFacts> ChannelTextMemo::Keep(const std::wstring& text,
                                                              ChannelTextFacts facts) {
    auto kept = std::make_shared<const ChannelTextFacts>(std::move(facts));
    MutexLock guard(m_lock);
    // With 256 texts held, Keep empties the map first, even when this text is already a key.
    if (m_facts.size() >= kMaxTexts)
        m_facts.clear();
    m_facts.insert_or_assign(text, kept);
    return kept;
}

ChannelTextMemo& TheChannelTextMemo() {
    static ChannelTextMemo memo;
    return memo;
}
