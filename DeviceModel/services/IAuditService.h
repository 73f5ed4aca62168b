#pragma once
// IAuditService: the device model's one door to the frame's audit trail:
// transactions, event documents, and a cache of the events of what offline
// applies stored, sent in the apply's transaction or, when none could be
// opened, in a later apply's. Nothing else is cached: an online write is
// recorded in a transaction of its own once the device took it.
// Thread: transfers and commits on the DTM core's worker thread; cached
// events also from the frame's thread. Owner: the device model.
#include <string>

class IAuditService {
public:
    virtual ~IAuditService() = default;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual bool IsEnabled() = 0;
    // True when a transaction was opened or closed; never throw.
    virtual bool StartTransaction() = 0;
    virtual bool StopTransaction() = 0;
    // None of these throws: a failure is logged and the event is not sent.
    virtual void LogEvent(const std::wstring& document, bool cache) = 0;
    virtual void LogStandardEvent(const std::wstring& document) = 0;
    virtual void CommitCachedEvents() = 0;
    virtual void DiscardCachedEvents() = 0;
};
