// The predicates that pick queued device requests for removal.
#include "framework/dtmcore/CommandRequest.h"

#include <gtest/gtest.h>

namespace {

// Runs each predicate directly on each request, with no queue involved, and spells the answers as
// a string, so a failure shows which request was picked wrongly.
TEST(CommandRequest, PredicatesPickTheEditSessionRequestsOfOneActionAndView) {
    // The order counts: a request's index is its place in every expected string below, so a new
    // request lengthens them all.
    CommandRequest requests[] = {
        {CommandRequest::kEditSession, 2, 4, L"", L"A", L""}, // 0
        {CommandRequest::kEditSession, 2, 4, L"", L"B", L""}, // 1
        {CommandRequest::kEditSession, 2, 5, L"", L"A", L""}, // 2
        {CommandRequest::kEditSession, 2, 4, L"", L"a", L""}, // 3: another view, by letter case
        {CommandRequest::kUpload, L"4"},                      // 4: edit action not set
        {CommandRequest::kDeviceMethod, L"", L"A", L"A"},     // 5
    };
    struct Case {
        const char* name;
        Threading::CPredicateBase<CommandRequest>* predicate;
        const char* matches; // one character per request
    };
    CFlushPredicate flush;
    CManageEditSessionPredicate actionFour(4);
    CManageEditSessionPredicate viewA(4, L"A", false);
    // With true as the last argument the view no longer narrows the choice: requests 1 and 3, of
    // views B and a, are picked along with 0.
    CManageEditSessionPredicate allViews(4, L"A", true);
    // For example, "110100" picks 0, 1 and 3; request 2 has action 5, and 4 and 5 are of other
    // kinds.
    const Case cases[] = {
        {"flush", &flush, "111111"},
        {"action 4", &actionFour, "110100"},
        {"action 4 of view A", &viewA, "100000"},
        {"action 4 of all views", &allViews, "110100"},
    };
    for (const Case& c : cases) {
        std::string matches;
        for (CommandRequest& request : requests)
            matches += (*c.predicate)(&request) ? '1' : '0';
        EXPECT_EQ(matches, c.matches) << c.name;
    }
}

} // namespace
