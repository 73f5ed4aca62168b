#pragma once
// The two page built-ins that do not wait for an answer but tick once a
// second on a periodic timer: a countdown (Delay) and a page whose embedded
// values are read from the device again at every tick until the user presses
// OK (DisplayDynamics). The timer only wakes the worker: every tick's work,
// device reads included, runs on the worker thread; the wait also ends when
// the method is cancelled, and an answer that ends the page (OK of
// DisplayDynamics, "cancel" of either, which ends it as cancelled) ends it at
// once, without waiting for the tick.
// Thread: the DTM core's worker thread; the page is touched under the
// library's lock, which answers take too. Owner: the library entry point.
#include "DeviceModel/methods/BuiltInUIBase.h"
#include "platform/threading/Synchronization.h"

#include <memory>

class CTimedBuiltIn : public CBuiltInUIBase, public CBuiltInEmbedVarBase {
public:
    static constexpr UINT kTickMs = 1000;
    static constexpr UINT kResolutionMs = 500;

    bool WaitsForAnswer() const override { return false; }
    // Its time runs from the moment its page is shown: whoever sees the page
    // sees a countdown already running.
    void BeforeShown() override;
    void Process() override;

protected:
    CTimedBuiltIn(const std::wstring& captionKey, CMethodEnvironment* environment,
                  ILocalVariableAccess* variables, std::vector<std::int32_t> ids, std::wstring message);
    ~CTimedBuiltIn() override;

    // Lays out the page: static text of the given label height and one button.
    void BuildPage(const std::wstring& label, bool okButton);
    // Called before the first tick; false ends the wait at once.
    virtual bool Start() { return true; }
    // One tick, on the worker, under the library's lock; false ends the wait.
    virtual bool OnTimer() = 0;
    // Under the library's lock: an answer that ends the page normally.
    virtual bool IsAnswered() const { return false; }
    // The text a tick shows, made without the lock (device reads may take long).
    virtual std::wstring PrepareTick() { return L""; }
    // Sets the ControlData label and posts the page again.
    void ShowLabel(const std::wstring& label);

    std::wstring m_message;
    std::wstring m_prepared; // the text of the tick being handled

private:
    // Under the library's lock: cancelled or answered.
    bool HasEnded();

    class Timer;

    HANDLE m_timerEvent;            // auto-reset, set by the timer
    std::unique_ptr<Timer> m_timer; // from its page's showing to its end
};

class CBuiltInDelay : public CTimedBuiltIn {
public:
    CBuiltInDelay(const std::wstring& captionKey, CMethodEnvironment* environment,
                  ILocalVariableAccess* variables, std::uint32_t seconds, const std::wstring& text,
                  std::vector<std::int32_t> ids);
    std::wstring BuildDelayText(std::uint32_t remaining) const;

protected:
    bool Start() override;
    bool OnTimer() override;

private:
    std::uint32_t m_seconds;
    std::uint32_t m_elapsed = 0;
};

class CBuiltInDisplayDynamics : public CTimedBuiltIn {
public:
    CBuiltInDisplayDynamics(const std::wstring& captionKey, CMethodEnvironment* environment,
                            ILocalVariableAccess* variables, const std::wstring& text,
                            std::vector<std::int32_t> ids);
    // It reads on until the user's OK.
    bool EndsWithoutAnswer() const override { return false; }

protected:
    bool Start() override;
    bool OnTimer() override;
    bool IsAnswered() const override { return m_answerCode == kAnswerOk; }
    std::wstring PrepareTick() override;
};
