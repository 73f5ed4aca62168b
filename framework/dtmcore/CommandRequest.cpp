/*
 * Builds the requests that go to the worker queue, and the predicates that pick queued ones by
 * edit action and view.
 */
#include "framework/dtmcore/CommandRequest.h"

#include <utility>

CommandRequest::CommandRequest(std::int32_t kind, std::wstring text) : kind(kind), text(std::move(text)) {}

CommandRequest::CommandRequest(std::int32_t kind, std::wstring text, std::wstring data, std::wstring caller)
    : kind(kind), text(std::move(text)), data(std::move(data)), caller(std::move(caller)) {}

// Takes no text, so that member stays empty. The initializers follow the order of declaration,
// which is the order in which members are built.
CommandRequest::CommandRequest(std::int32_t kind, std::int32_t parameterSetId, std::int32_t editAction,
                               std::wstring data, std::wstring viewId, std::wstring caller)
    : kind(kind), data(std::move(data)), parameterSetId(parameterSetId), editAction(editAction),
      caller(std::move(caller)), viewId(std::move(viewId)) {}

// The request is not looked at, so even a null one matches.
bool CFlushPredicate::operator()(CommandRequest*) {
    return true;
}

// m_matchView keeps its default of false here, so the view is not compared.
CManageEditSessionPredicate::CManageEditSessionPredicate(std::int32_t editAction) : m_editAction(editAction) {}

CManageEditSessionPredicate::CManageEditSessionPredicate(std::int32_t editAction, std::wstring viewId,
                                                         bool allViews)
    : m_editAction(editAction), m_viewId(std::move(viewId)), m_matchView(!allViews) {}

// The kind must be tested too: other requests keep editAction at 0 and would otherwise match a
// predicate for action 0. With action 2 and view "A", a request of action 2 from view "B" matches
// only if allViews was set.
bool CManageEditSessionPredicate::operator()(CommandRequest* request) {
    return request && request->kind == m_kind && request->editAction == m_editAction &&
           (!m_matchView || request->viewId == m_viewId);
}
