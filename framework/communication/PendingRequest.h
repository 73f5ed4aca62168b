#pragma once
// _PendingRequest: one communication request sent to the frame application
// and not yet answered, keyed by its invoke id; also the filter a waiter
// passes to the response wait list. A plain value, copied whole.
// Thread: owned by one holder at a time (the provider's request map, the wait
// list, or the waiting caller); no lock of its own.
#include "platform/satellite/FailureCauseNames.h"

#include <cstdint>
#include <string>

enum class RequestKind : std::int32_t {
    ConnectKind = 0,
    DisconnectKind = 1,
    TransactionKind = 2,
    // Only in records that serve as a filter.
    AnyKind = 3,
};

class _PendingRequest {
public:
    _PendingRequest() = default;
    _PendingRequest(RequestKind kind, std::wstring invokeId, std::wstring request, bool keep)
        : m_request(std::move(request)), m_invokeId(std::move(invokeId)), m_kind(kind), m_keep(keep) {}

    void SetResponse(std::wstring response) {
        m_response = std::move(response);
        m_aborted = false;
        m_completed = true;
    }
    // Ended before its answer came, as the end decided it (the connection's
    // abort, or the release's cut): `cause` for a request the frame took,
    // `notTaken` for one the frame then says it did not take.
    void MarkAborted(FailureCause cause, FailureCause notTaken) {
        MarkConnectionEnded(notTaken);
        m_response.clear();
        m_aborted = true;
        m_abortCause = cause;
        m_completed = true;
    }
    // The connection it was sent on ended: `notTaken` tells why nothing went
    // out should the frame say it did not take it. The first end counts.
    void MarkConnectionEnded(FailureCause notTaken) {
        if (m_notTakenCause == FailureCause::None)
            m_notTakenCause = notTaken;
    }
    // Flags, causes and kind as after default construction; the texts stay.
    void Reset() {
        m_aborted = false;
        m_abortCause = FailureCause::None;
        m_notTakenCause = FailureCause::None;
        m_completed = false;
        m_kind = RequestKind::AnyKind;
        m_keep = false;
    }
    // Whether this completed record answers the filter: an empty filter takes
    // anything, else the invoke id or a specific kind must agree.
    bool Matches(const _PendingRequest& filter) const {
        if (filter.m_invokeId.empty() && filter.m_kind == RequestKind::AnyKind)
            return true;
        if (!filter.m_invokeId.empty() && filter.m_invokeId == m_invokeId)
            return true;
        return filter.m_kind != RequestKind::AnyKind && filter.m_kind == m_kind;
    }

    void SetFilter(std::wstring invokeId) {
        m_invokeId = std::move(invokeId);
        m_kind = RequestKind::AnyKind;
    }

    bool IsAborted() const { return m_aborted; }
    // Why it was aborted; None unless it was.
    FailureCause AbortCause() const { return m_aborted ? m_abortCause : FailureCause::None; }
    // Why nothing went out if the frame did not take it, as the end of its
    // connection decided; None while its connection stands.
    FailureCause NotTakenCause() const { return m_notTakenCause; }
    bool IsCompleted() const { return m_completed; }
    bool IsKept() const { return m_keep; }
    RequestKind GetKind() const { return m_kind; }
    const std::wstring& GetInvokeId() const { return m_invokeId; }
    const std::wstring& GetRequest() const { return m_request; }
    const std::wstring& GetResponse() const { return m_response; }

private:
    std::wstring m_request;
    std::wstring m_response;
    std::wstring m_invokeId;
    bool m_aborted = false;
    FailureCause m_abortCause = FailureCause::None;
    FailureCause m_notTakenCause = FailureCause::None;
    bool m_completed = false;
    RequestKind m_kind = RequestKind::AnyKind;
    bool m_keep = false;
};
