#pragma once
// CBuiltInLibraryBase: how a method body talks to the user. Each entry point
// builds one page built-in, posts its MethodPage (UI notification 5000) to the
// calling user interface, or to all without caller, and blocks until the user
// answers or the method is cancelled; cancel ends the body with
// cancel_exception. The events are cleared at the start and the end of every
// run, so a cancel or answer never outlives its run.
// Thread: the entry points and the run set-up on the DTM core's worker thread;
// HandleResponse and Cancel on the user interface's thread.
// m_lock guards m_current, the hand-over of an answer or cancel into it and
// the waiting flag; the attendance is atomic (pages post it under the lock
// and without); the events are kernel objects. Owner: the method
// (CHARTMethodBase creates it).
#include "DeviceModel/methods/BuiltInAbortException.h"
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceModel/methods/BuiltInUIBase.h"
#include "DeviceModel/parameters/Attendance.h"
#include "platform/system/CriticalSection.h"
#include "platform/threading/Synchronization.h"

class CMethodEnvironment;
class CVirtualMemory;
class IBuiltInMasks;
class ILocalVariableAccess;

class CBuiltInLibraryBase {
public:
    using Ids = std::vector<std::int32_t>;
    // What a cancel of the run ends: the run, at its next page; or, in a run
    // that gives the device back, only its countdowns: its commands go
    // whatever cancel comes, and a page that waits for an answer after the
    // cancel still ends the run, never shown.
    enum class CancelEnds { TheRun, ItsCountdowns };

    CBuiltInLibraryBase(std::wstring captionKey, CMethodEnvironment* environment);
    virtual ~CBuiltInLibraryBase();
    CBuiltInLibraryBase(const CBuiltInLibraryBase&) = delete;
    CBuiltInLibraryBase& operator=(const CBuiltInLibraryBase&) = delete;

    virtual void OnMethodFinished() {}
    virtual void SetMasks(IBuiltInMasks* masks) { m_masks = masks; }

    // Entry points of the method bodies; each throws cancel_exception on cancel.
    void Acknowledge(const std::wstring& text, const Ids& ids);
    void PutMessage(const std::wstring& text, const Ids& ids);
    std::uint32_t SelectFromList(const std::wstring& prompt, const Ids& ids, const std::wstring& choices);
    void Delay(std::uint32_t seconds, const std::wstring& text, const Ids& ids);
    void DisplayDynamics(const std::wstring& text, const Ids& ids);
    // 0 when the value was stored, 3 when refused. An entry the check refuses
    // is asked again with its reason, as one the parameter refuses.
    std::int32_t GetDevVarValue(const std::wstring& prompt, const Ids& ids, std::int32_t parameterId,
                                EntryCheck check = {});
    std::int32_t GetLocalVarValue(const std::wstring& prompt, const Ids& ids, const std::wstring& name);
    // The key's text, cut to maxLength characters; true when the language has the key.
    bool GetDictionaryString(const std::wstring& key, std::wstring& text, std::size_t maxLength);

    // The answer to the waiting page; dropped when none waits or the page has
    // its answer already. A text that is not XML throws and leaves the page waiting.
    void HandleResponse(const std::wstring& answer);
    // Ends the waiting page, or the next one of this run, as cancelled.
    // Unattended: from now on no page of the run is shown (see LeaveUnattended).
    void Cancel(Attendance attendance = Attendance::Attended);
    // Nobody is left to answer this run's pages: none is posted any more,
    // and a page that waits (or already waits) for an answer ends the run
    // as cancelled; its sends and countdowns go on. Until the run's cancel
    // is forgotten.
    void LeaveUnattended();

    // Run set-up by the method frame.
    void BeginRun(const std::wstring& callerId, CVirtualMemory* target, ILocalVariableAccess* variables,
                  CancelEnds cancelEnds = CancelEnds::TheRun);
    void SetLocalVariableAccess(ILocalVariableAccess* variables) { m_variables = variables; }
    void EndRun();

    // A send of this run failed, for the failure's cause (the device out of
    // reach, not checked, a reply without the value it must carry, a reply
    // that hit an abort mask for a refusal, a communication status or a
    // device status...): the
    // run ends telling the first such failure, and what a failed way back
    // after it left. Worker thread; cleared when a run begins.
    void NoteCommandFailed(const CommandFailure& failure);
    bool HasCommandFailed() const { return m_commandFailure.why.cause != FailureCause::None; }
    const CommandFailure& GetCommandFailure() const { return m_commandFailure; }

    const std::wstring& GetCaptionKey() const { return m_captionKey; }
    void SetCaptionKey(const std::wstring& key) { m_captionKey = key; }
    CMethodEnvironment* GetEnvironment() const { return m_environment; }
    CVirtualMemory* GetTargetDataSet() const { return m_target; }
    IBuiltInMasks* GetMasks() const { return m_masks; }

    // The worker waits for the answer to a page it has posted; false from
    // the moment an answer or cancel is taken. On any thread.
    bool IsAwaitingAnswer();

    // Shows the page and waits as its kind says; throws cancel_exception on cancel.
    void RunBuiltIn(CBuiltInUIBase& builtIn);
    // Waits for the page's answer and evaluates it; throws cancel_exception
    // on a cancel. False for a page that waits for no answer.
    bool AwaitAnswer(CBuiltInUIBase& builtIn);
    // Posts a page text as notification 5000 to the caller, or to all without one.
    void PostPage(const std::wstring& pageText) const;
    CriticalSection& GetLock() { return m_lock; }
    HANDLE GetCancelEvent() const { return m_cancelEvent; }
    // Set by every answer, also to a page that does not wait for one.
    HANDLE GetResponseEvent() const { return m_responseEvent; }

    // Drops a cancel of an earlier run, or one that came after the run's end.
    void ForgetCancel();

private:
    // Ends the run (cancel_exception) before a page nobody is left to answer is posted.
    void EndIfNobodyAnswers(const CBuiltInUIBase& builtIn) ZELMAR_REQUIRES(m_lock);

    std::wstring m_captionKey;
    CMethodEnvironment* m_environment; // not owned
    std::wstring m_callerId;
    CVirtualMemory* m_target = nullptr;           // not owned
    ILocalVariableAccess* m_variables = nullptr;  // not owned: the run's
    IBuiltInMasks* m_masks = nullptr;             // not owned: the method's
    CommandFailure m_commandFailure;              // the worker's only
    CancelEnds m_cancelEnds = CancelEnds::TheRun; // the worker's only, set when a run begins
    HANDLE m_responseEvent;                       // auto-reset
    HANDLE m_cancelEvent;                         // auto-reset
    CriticalSection m_lock;
    CBuiltInUIBase* m_current ZELMAR_GUARDED_BY(m_lock) = nullptr;
    bool m_answerTaken ZELMAR_GUARDED_BY(m_lock) = false; // the waiting page has its answer
    bool
        m_cancelTaken ZELMAR_GUARDED_BY(m_lock) = false; // the run is cancelled: no page of it waits any more
    bool m_awaiting ZELMAR_GUARDED_BY(m_lock) =
        false; // set once the page is posted, until its answer is taken
    std::atomic<Attendance> m_attendance{Attendance::Attended};
};
