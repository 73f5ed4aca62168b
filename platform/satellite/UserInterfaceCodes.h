#pragma once
// The numbers the DTM and its user interfaces agree on: the kinds of the UI
// notifications the DTM pushes through IUpdateUI, the edit actions the user
// interfaces send with IParameterAccess::ManageEditSession, and the items
// they ask for.
// Thread: any; values only.
#include <cstdint>

enum class UINotificationCode : std::int32_t {
    DTMStatus = 1,             // a DTMInfo snippet
    ExplorerRequest = 3,       // to the explorer view only
    ParameterRead = 100,       // parameter id, a value received from the device
    ParameterUpdate = 110,     // parameter id
    ParameterWritten = 120,    // parameter id
    ReloadLayout = 130,        // any payload
    ConsistencyProgress = 140, // "0" to "100"
    ConsistencyStarted = 141,
    ConsistencyFinished = 142, // "success", "canceled", "error"
    IdentityCheckStarted = 150,
    IdentityCheckFinished = 151, // "1" confirmed, "2" otherwise
    DownloadStarted = 500,
    UploadStarted = 501,
    DownloadFinished = 502, // "Success", "Canceled", "Error"
    UploadFinished = 503,   // "Success", "Canceled", "Error"
    // The stored data set's unapplied edits were discarded: an EditsDiscarded
    // element, discardedBy the invoke id of the control that asked for it
    // (empty when none said), with one EntriesOf element per control whose
    // entries were dropped (view: its invoke id).
    EditsDiscarded = 504,
    // The stored data set's edits were applied: no value of it is pending any
    // more. The text names the control that asked for it (empty when none said).
    EditsApplied = 505,
    // An apply of the stored data set's edits stored nothing: removed before
    // it ran (an upload or download started, the DTM stops) or failed. The
    // text names the control that asked for it.
    EditsNotApplied = 506,
    CommunicationError = 550,
    ResponseCode = 551, // a ResponseCodeInfo element
    // A WriteFailed element: parameterId; cause, why it failed: a name of
    // FailureCauseNames.h, whose table gives the words; connectionLost "1"
    // when the connection is lost; notSent, the cause's name again, for a
    // write that never reached the device; answerLost "1" when its outcome
    // is unknown (with incomplete "1" when its reply lacked the value), with
    // readBack "1" when the value was read from the device since; reason,
    // the reason the cause came with (the device's refusal, the frame's
    // answer, the identity check's finding, the read's failure).
    WriteFailed = 552,
    // A WriteDone element: parameterId; the device took the value.
    WriteDone = 553,
    EditActionPage = 1600,
    EditActionDone = 1601,
    MethodPage = 5000,
    MethodFinished = 5001,
};

constexpr std::int32_t ToCode(UINotificationCode code) {
    return static_cast<std::int32_t>(code);
}

// The kinds that end a piece of work a user interface asked for (a transfer,
// an apply or discard, a write, an edit action, a method): whoever asked
// waits to hear them, also when the DTM ends.
inline constexpr UINotificationCode kEndsOfAskedWork[] = {
    UINotificationCode::DownloadFinished, UINotificationCode::UploadFinished,
    UINotificationCode::EditsDiscarded,   UINotificationCode::EditsApplied,
    UINotificationCode::EditsNotApplied,  UINotificationCode::WriteFailed,
    UINotificationCode::WriteDone,        UINotificationCode::EditActionDone,
    UINotificationCode::MethodFinished,
};

constexpr bool EndsAskedWork(std::int32_t kind) {
    for (const UINotificationCode end : kEndsOfAskedWork)
        if (ToCode(end) == kind)
            return true;
    return false;
}

// The item (IDTMBaseServices::GetItem) that answers "1" while a download or
// upload holds the stored data set, which then takes no entry, and "0" once
// the last of them ended.
inline constexpr const wchar_t* kDataSetHeldForTransferItem = L"IsDataSetHeldForTransfer";

// The item that answers "1" while device work finds no communication to
// reach the device through (none set, or released from the prepared release
// on), and "0" while the communication stands: the rule the DTM's own
// device work asks.
inline constexpr const wchar_t* kCommunicationMissingItem = L"IsCommunicationMissing";

enum class EditAction : std::int32_t {
    StartSession = 0,
    Cancel = 1,        // data "CancelConsistencyUpload" cancels a running upload at once
    ApplyEdits = 2,    // offline data set
    DiscardEdits = 3,  // offline data set
    ReadParameter = 4, // parameter id
    WriteParameter =
        5, // parameter id; offline data set: the id, ';' and the invoke id of the entry's control
    DropQueuedReads = 6,
    PrintValue = 8, // offline data set
    UserDocumentation = 9,
    RepeatOnlineCheck = 11, // the error text shown to the user
    PreEditAction = 12,     // the view's control list
    PostEditAction = 13,    // parameter id
};

constexpr std::int32_t ToCode(EditAction action) {
    return static_cast<std::int32_t>(action);
}
