#pragma once
// CommandRequest: one item of device work for the DTM core's worker queue,
// described on the frame's thread and run on the worker. The predicates pick
// queued requests for removal.
// Thread: built by its producer, read by the worker and, under the queue's
// lock, by the predicates; nothing changes a request once it is queued.
// Owner: its producer until the queue takes it, then the queue.
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "framework/core/WorkerQueue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct OfflineEntry;

struct CommandRequest {
    // The kinds of work; 2 is not used.
    enum Kind : std::int32_t {
        kUpload = 0,
        kDownload = 1,
        kEditSession = 3,
        kDocumentation = 4,
        kDeviceMethod = 5,
        kAttachCommunication = 6,
        kReleaseCommunication = 7,
        kCloseConnection = 8,
    };

    CommandRequest(std::int32_t kind, std::wstring text);
    CommandRequest(std::int32_t kind, std::wstring text, std::wstring data, std::wstring caller);
    CommandRequest(std::int32_t kind, std::int32_t parameterSetId, std::int32_t editAction, std::wstring data,
                   std::wstring viewId, std::wstring caller);
    virtual ~CommandRequest() = default;

    std::int32_t kind;
    std::wstring text;
    std::wstring data;               // edit-session data, or the device method's name
    std::int32_t parameterSetId = 0; // 1 offline, 2 online; edit sessions only
    std::int32_t editAction = 0;     // edit sessions only
    std::wstring caller;             // where a method's pages go, or an edit session's further text
    std::wstring viewId;             // the view that asked for an edit-session request
    bool editPageShown = false;      // the user interfaces show the edit-action page until it ends
    // Whose a method is, decided when it was asked and never changed by a
    // later registration: the window its call named by the window's own
    // address (its invoke id), or the first window of the kind its call named
    // (a twin of that window may have asked), both by that window's hold of
    // its address. A call naming no registered window is refused; a method
    // that came from no call (the core's own request, a test's) is nobody's:
    // its pages go to every window, its end to none.
    struct Asker {
        enum class NamedBy { Address, Kind, Nobody };
        NamedBy namedBy = NamedBy::Nobody;
        std::uint64_t hold = 0; // Address and Kind: the window's hold (CUIManager::Hold)
        std::wstring name;      // Kind: the kind's name
    };
    Asker asker;
    // An apply of the stored data set: the entries it took when it was asked
    // for, until it stored them. A discard: whether it dropped anything, and
    // the windows that typed what it dropped.
    std::shared_ptr<const std::vector<OfflineEntry>> offlineValues;
    bool droppedEdits = false;
    std::vector<std::wstring> droppedEntriesOf;
    // An online write: the edit it writes, named by its stamp, and the bytes
    // it typed, taken when the queue took it, so that every later edit
    // waits for its own write.
    TypedEdit typed;
    // When the work was asked for, stamped as the queue takes it: replies of
    // the work never store over an edit accepted since.
    EditStamp askedAt = 0;
};

// Matches every request.
class CFlushPredicate final : public Threading::CPredicateBase<CommandRequest> {
public:
    bool operator()(CommandRequest* request) override;
};

// Matches the edit-session requests of one edit action, of one view or of all.
class CManageEditSessionPredicate final : public Threading::CPredicateBase<CommandRequest> {
public:
    explicit CManageEditSessionPredicate(std::int32_t editAction);
    CManageEditSessionPredicate(std::int32_t editAction, std::wstring viewId, bool allViews);
    bool operator()(CommandRequest* request) override;

private:
    std::int32_t m_kind = CommandRequest::kEditSession;
    std::int32_t m_editAction;
    std::wstring m_viewId;
    bool m_matchView = false;
};
