#pragma once
// ChannelTextMemo: what channel parameter texts said when they were read,
// for the process: the tag and the assignment properties that a channel
// stores. Every DTM of a device type configures its process channels with
// the same texts, and reading one means parsing it; a text read once is
// answered from here. The key is the whole text and the answer holds only
// what that text says, so no DTM's state reaches another.
// Thread: any; the memo has its own lock and its answers never change.
// Owner: the process (TheChannelTextMemo).
#include "framework/foundation/IDeferredChannelDocument.h"
#include "platform/system/Mutex.h"

#include <memory>
#include <string>
#include <unordered_map>

class ChannelTextMemo {
public:
    // Null for a text not read yet.
    std::shared_ptr<const ChannelTextFacts> Find(const std::wstring& text) const;
    // Only texts that were read successfully are kept. Answers the facts kept.
    std::shared_ptr<const ChannelTextFacts> Keep(const std::wstring& text, ChannelTextFacts facts);

private:
    // Texts of a few device types and languages; beyond this the memo starts again rather than grow.
    static constexpr std::size_t kMaxTexts = 256;

    mutable Mutex m_lock;
    std::unordered_map<std::wstring, std::shared_ptr<const ChannelTextFacts>>
        m_facts ZELMAR_GUARDED_BY(m_lock);
};

ChannelTextMemo& TheChannelTextMemo();
