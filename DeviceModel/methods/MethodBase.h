#pragma once
// CMethodBase: the execution frame of every device method. A run selects the
// target data set, creates the method-local variables, shows the start page
// (with a caller), runs the body DoExecute and turns cancel, abort and failure
// into an orderly end: the abort-method list runs (at most 20 entries, in the
// order added, each as a child run), and the calling user interface learns
// that the method finished (notification 5001). A run whose sends, or whose
// abort methods' sends, failed (the device out of reach, a refusal, a
// communication status or a device status that hit an abort mask...) ends with a page that
// says why, and its 5001 carries that text. Cancel and answers that arrive
// while an abort method runs go to that abort method. A cancel nobody will
// answer (CancelUnattended) runs the abort methods unattended: their sends
// go, their pages are not shown, and a page that waits ends that one.
// Thread: Execute and the body on the DTM core's worker thread; Cancel and
// HandleResponse on the user interface's thread (they touch only the atomic
// running abort method, the atomic cancel flag and the library's events and lock).
// Owner: the method store; the library and masks belong to the derived class.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "DeviceModel/methods/BuiltInAbortException.h"
#include "DeviceModel/methods/IMethod.h"
#include "DeviceModel/methods/MethodEnvironment.h"
#include "DeviceModel/parameters/Attendance.h"

class CBinaryBuffer;
class CBuiltInLibraryBase;
class CMethodVariableVM;
class CVirtualMemory;
class IBuiltInMasks;

class CMethodBase : public IMethod {
public:
    static constexpr std::size_t kMaxAbortMethods = 20;
    static constexpr std::int32_t kAbortListFull = 3;

    CMethodBase(CMethodEnvironment* environment, std::int32_t id, std::wstring name, std::wstring labelKey,
                std::wstring helpKey, bool workingCopy);
    ~CMethodBase() override;
    CMethodBase(const CMethodBase&) = delete;
    CMethodBase& operator=(const CMethodBase&) = delete;

    // Preparing the run (data set, working copy) may throw; the body's failures
    // never leave. A method already running (an abort-method list that leads
    // back to it) is not run again: logged, and the run counts as failed.
    std::wstring Execute(const std::wstring& argument, const std::wstring& callerId,
                         IMethod* parent) override;
    void Cancel() override;
    IMethod* GetParent() const override { return m_parent; }
    IMethod* GetRunningAbortMethod() const override { return m_runningAbortMethod.load(); }
    void HandleResponse(const std::wstring& answer) override;
    std::int32_t GetId() const override { return m_id; }
    std::wstring GetName() const override { return m_name; }
    std::wstring GetLabel() const override { return m_labelKey; }
    void SetLabel(const std::wstring& key) override;
    std::wstring GetHelp() const override { return m_helpKey; }
    void SetHelp(const std::wstring& key) override { m_helpKey = key; }
    std::int32_t AddAbortMethod(IMethod* method) override;
    bool HasAbortMethods() const override;
    bool GetOption() const override { return m_option; }
    void SetOption(bool option) override { m_option = option; }
    std::wstring GetCaller() const override { return m_callerId; }
    bool IsAbortMethodRun() const override { return m_abortMethodRun; }
    void SetAbortMethodRun(bool abortMethodRun) override { m_abortMethodRun = abortMethodRun; }

    // The run waits for the user's answer to a page it has shown (or its
    // running abort method does); on any thread.
    bool IsAwaitingAnswer() const;
    // Whether the last run ended without cancel, abort or failure.
    bool IsLastRunCompleted() const { return m_lastRunCompleted; }
    // Why a send of the last run, or of its abort methods, failed; None when none did.
    const CommandFailure& GetLastRunCommandFailure() const { return m_lastRunFailure; }
    // The same for any method: one that is no CMethodBase never waits,
    // always completes and never meets the device.
    static bool AwaitsAnswer(const IMethod* method);
    static bool CompletedLastRun(const IMethod* method);
    static CommandFailure CommandFailureOf(const IMethod* method);
    // Drops what a cancel of an earlier run, or one that came after its end,
    // left; asked by whoever makes the method the running one, as it does,
    // never by the run itself: a cancel between its taking and its first
    // page ends the run.
    void ForgetCancel();
    static void ForgetCancelOf(IMethod* method);
    // The end of its next runs (the text of the 5001 to its caller) goes to
    // `tellEnd` in place of the caller, until it is set empty again; asked by
    // whoever makes the method the running one.
    static void TellEndOfThrough(IMethod* method, std::function<void(const std::wstring&)> tellEnd);
    // A cancel whose cause leaves nobody to answer a page (the release, the
    // DTM's end, the window's loss); a method that is no CMethodBase is
    // cancelled as by the user. A run whose body had begun ends telling the
    // cause, unless it is a cancel (the window's own).
    void CancelUnattended(FailureCause why);
    static void CancelUnattendedOf(IMethod* method, FailureCause why);
    // The method gives the device back (the way out of a fixed current): a
    // cancel ends only its countdowns, never its commands, and a run whose
    // command failed ends with the words of `notGivenBackKey` (what it may
    // have left), the run it serves too.
    void SetGivesTheDeviceBack(std::wstring notGivenBackKey) {
        m_notGivenBackKey = std::move(notGivenBackKey);
    }

    // Removes the first entry with the id; never throws.
    void RemoveAbortMethod(std::int32_t methodId);
    // The method_abort built-in.
    [[noreturn]] static void MethodAbort();

    CMethodEnvironment* GetEnvironment() const { return m_environment; }
    // The lock of the values the body touches (CMethodEnvironment::ValuesLock):
    // held for the moment a value is touched, never across a page or a command.
    CriticalSection& ValuesLock() const ZELMAR_RETURN_CAPABILITY(m_environment->ValuesLock()) {
        return m_environment->ValuesLock();
    }
    CVirtualMemory* GetTargetDataSet() const { return m_target; }
    // Null outside a run of the body.
    CMethodVariableVM* GetLocalVariables() const { return m_variables.get(); }

protected:
    // The body of the method; ends by returning or by an exception.
    virtual std::wstring DoExecute(const std::wstring& argument, IMethod* parent) = 0;
    // Filled by the derived class, which owns both.
    void SetLibraryAndMasks(CBuiltInLibraryBase* library, IBuiltInMasks* masks);

private:
    void SelectDataSet();
    CVirtualMemory* ChooseSourceDataSet() const;
    void SelectWorkingCopy();
    void ShowStartNote();
    void RunAbortMethods();
    // The run goes on, but nobody answers its pages any more.
    void LeaveUnattended();
    static void LeaveUnattendedOf(IMethod* method);
    void LogError(const std::wstring& title, const std::wstring& detail) const;
    // The last page of a top-level run whose command failed: `text` says why.
    void ShowCommandFailure(const std::wstring& text);
    // 5001 to the caller, with the reason of an end the user must know of.
    // Tells the frame the message of the command that ended the outermost
    // run (empty: none did), else the messages its exchanges held.
    void TellFrame(const std::wstring& failed, const std::vector<std::wstring>& held) const;
    void NotifyFinished(const std::wstring& reason) const;
    std::wstring Run(const std::wstring& argument, const std::wstring& callerId, IMethod* parent);
    // To the running abort method when there is one, else to this method's library.
    template <class Forward, class Own> void Deliver(Forward forward, Own own);

    std::atomic<IMethod*> m_runningAbortMethod{nullptr}; // not owned
    IMethod* m_parent = nullptr;                         // not owned
    CMethodEnvironment* m_environment;                   // not owned
    std::wstring m_name;
    std::wstring m_labelKey;
    std::wstring m_helpKey;
    std::int32_t m_id;
    CVirtualMemory* m_target = nullptr; // owned (m_workingCopy) only in working-copy mode
    bool m_workingCopyMode;
    CVirtualMemory* m_source = nullptr; // not owned
    std::unique_ptr<CVirtualMemory> m_workingCopy;
    std::vector<IMethod*> m_abortMethods; // not owned
    // The list's size, for HasAbortMethods on the user interface's thread.
    std::atomic<std::size_t> m_abortMethodCount{0};
    bool m_option = true;
    CBuiltInLibraryBase* m_library = nullptr; // not owned
    IBuiltInMasks* m_masks = nullptr;         // not owned
    std::wstring m_callerId;
    // Where the end goes in place of the caller; empty: to the caller.
    std::function<void(const std::wstring&)> m_tellEnd;
    std::int32_t m_dataSetSelector = 2;
    std::unique_ptr<CBinaryBuffer> m_variableBuffer;
    std::unique_ptr<CMethodVariableVM> m_variables;
    bool m_abortMethodRun = false;
    bool m_inRun = false;
    bool m_lastRunCompleted = false;
    CommandFailure m_lastRunFailure;
    // A cancel came during the run, to it or to one of its abort methods.
    std::atomic<bool> m_cancelRequested{false};
    // Whether anyone answers the run's pages, and its abort methods' pages.
    std::atomic<Attendance> m_attendance{Attendance::Attended};
    // The cause of the first unattended cancel of the run; None: none came.
    std::atomic<FailureCause> m_cancelledFor{FailureCause::None};
    // Set for a method that gives the device back; none for any other.
    std::optional<std::wstring> m_notGivenBackKey;
};
