#pragma once
#include "framework/foundation/IDTMNotification.h"
#include "platform/system/CriticalSection.h"
#include "platform/threading/Synchronization.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// CProgressTicker: a thread that reports a progress percentage with a text to
// a notification sink while a long operation without progress of its own
// runs: stepped (a fixed increment per interval, cycling until stopped) or
// timed (the elapsed share of a duration).
// States: 0 timed run, 1 stepped run, 2 not initialised or terminated, 3 idle.
class CProgressTicker {
public:
    static constexpr int kTimedRun = 0;
    static constexpr int kSteppedRun = 1;
    static constexpr int kNotInitialized = 2;
    static constexpr int kIdle = 3;

    virtual ~CProgressTicker() = default;
    // Starts the ticker thread; the sink is not owned and must outlive the
    // ticker. The completion callback (may be empty) runs when a timed run
    // reaches its duration.
    virtual bool Initialize(IDTMNotification* sink, std::function<void()> completion, bool show) = 0;
    virtual void Terminate() = 0;
    // False while a run is active; CBaseException 528 before Initialize and
    // 551 for a step above 100.
    virtual bool RunProgress(DWORD interval, SHORT percentStep, const std::wstring& text) = 0;
    // False while a run is active or for a duration of 0xFFFFFFFF; 528 before Initialize.
    virtual bool RunProgress(DWORD interval, DWORD duration, const std::wstring& text) = 0;
    // Ends the active run and waits for it, dispatching the calling thread's
    // messages meanwhile when asked; the state afterwards.
    virtual int StopProgress(bool pumpMessages) = 0;
    virtual int GetState() = 0;
};

// The ticker implementation.
// Thread: the owner calls it from one thread; the ticker thread (an apartment
// of its own) calls the sink. m_lock guards the run parameters, the sink,
// the callback and the show flag; the state is atomic and written under
// m_lock. The events carry the requests: start and stop (auto-reset),
// terminate (manual-reset). Owner: the creator (CreateProgressTicker).
class CProgressTickerImpl : public CProgressTicker {
public:
    CProgressTickerImpl() = default;
    CProgressTickerImpl(const CProgressTickerImpl&) = delete;
    CProgressTickerImpl& operator=(const CProgressTickerImpl&) = delete;
    ~CProgressTickerImpl() override;

    bool Initialize(IDTMNotification* sink, std::function<void()> completion, bool show) override;
    void Terminate() override;
    bool RunProgress(DWORD interval, SHORT percentStep, const std::wstring& text) override;
    bool RunProgress(DWORD interval, DWORD duration, const std::wstring& text) override;
    int StopProgress(bool pumpMessages) override;
    int GetState() override { return m_state.load(); }

    // The ticker thread's id; 0 without a thread.
    DWORD GetThreadId() const { return m_threadId; }

private:
    struct Run {
        int kind;
        DWORD interval;
        SHORT step;
        DWORD duration;
        std::wstring text;
        bool show;
        IDTMNotification* sink;
        std::function<void()> completion;
    };

    DWORD ThreadMain();
    Run TakeRun();
    void RunStepped(const Run& run);
    void RunTimed(const Run& run);
    // False when the terminate or stop event ended the wait.
    bool WaitInterval(DWORD milliseconds);
    bool StartRun(int kind);
    void SetState(int state);
    void CloseEvents();

    CriticalSection m_lock;
    IDTMNotification* m_sink ZELMAR_GUARDED_BY(m_lock) = nullptr; // not owned
    std::function<void()> m_completion ZELMAR_GUARDED_BY(m_lock);
    DWORD m_duration ZELMAR_GUARDED_BY(m_lock) = 0xFFFFFFFF;
    DWORD m_interval ZELMAR_GUARDED_BY(m_lock) = 0;
    SHORT m_percentStep ZELMAR_GUARDED_BY(m_lock) = 0;
    std::wstring m_text ZELMAR_GUARDED_BY(m_lock);
    bool m_show ZELMAR_GUARDED_BY(m_lock) = true;
    std::atomic<int> m_state{kNotInitialized};

    HANDLE m_startEvent = nullptr;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_terminateEvent = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
};

std::unique_ptr<CProgressTicker> CreateProgressTicker();
