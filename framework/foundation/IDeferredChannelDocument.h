#pragma once
// IDeferredChannelDocument: a channel that takes its parameter document as a
// maker, run when the document is first asked for. A DTM makes its process
// channels at every start, each load into a fresh DTM included, and the frame
// rarely asks for their documents. The facts say what the document will give
// as tag and assignment properties; the channel stores them at once, as it
// does for a text.
// Thread: the channel's. Owner: the channel keeps the maker; the maker must
// hold what it reads, as it may run after its giver is gone.
#include "platform/com/HResult.h"

#include <functional>
#include <string>

// The properties a channel parameter text gives; empty when it gives none.
struct ChannelTextFacts {
    std::wstring tag;
    std::wstring protectedFlag;
    std::wstring frameTag;
};

class IDeferredChannelDocument {
public:
    using Maker = std::function<std::wstring()>;

    virtual ~IDeferredChannelDocument() = default;
    // Answers as IChannelConfiguration::SetParameterXML answers for a text
    // that gives these facts.
    virtual HRESULT SetParameterXMLMaker(const ChannelTextFacts& facts, Maker maker) = 0;
};
