#pragma once
// Stand-ins for what the framework core gives the DTM's data objects: the UI
// manager, the state tracker, the device hooks, a notification that records
// finished functions and container services that hand out a frame object.
#include "framework/dtmdata/IDTMBaseCallback.h"
#include "framework/dtmdata/IFunction.h"
#include "framework/dtmdata/IStateTracker.h"
#include "framework/dtmdata/IUIManagerServices.h"

#include "framework/ChannelDoubles.h"
#include "framework/FrameworkDoubles.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace test {

// Open user interfaces by control name; records notifications and open requests.
class RecordingUIManager : public IUIManagerServices {
public:
    struct Notification {
        std::int32_t code;
        std::wstring text;
        friend bool operator==(const Notification&, const Notification&) = default;
    };

    bool IsControlRegistered(const std::wstring& controlName) override {
        std::lock_guard lock(m_lock);
        return m_controls.count(controlName) > 0;
    }
    void NotifyAll(std::int32_t code, const std::wstring& text) override {
        std::lock_guard lock(m_lock);
        m_notifications.push_back({code, text});
        m_notified.notify_all();
    }
    bool OpenActiveXRequest(IFunction& function) override {
        std::lock_guard lock(m_lock);
        m_openRequests.push_back(function.GetId());
        return m_openAnswer;
    }

    void Register(const std::wstring& controlName) {
        std::lock_guard lock(m_lock);
        m_controls.insert(controlName);
    }
    std::vector<Notification> Notifications() {
        std::lock_guard lock(m_lock);
        return m_notifications;
    }
    // Waits (bounded) until that many notifications arrived.
    bool WaitForNotifications(std::size_t count) {
        std::unique_lock lock(m_lock);
        return m_notified.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return m_notifications.size() >= count; });
    }
    std::vector<std::wstring> NotificationTexts() {
        std::vector<std::wstring> texts;
        for (const Notification& notification : Notifications())
            texts.push_back(notification.text);
        return texts;
    }

    std::vector<std::int32_t> m_openRequests;
    bool m_openAnswer = true;

private:
    std::mutex m_lock;
    std::condition_variable m_notified;
    std::set<std::wstring> m_controls;
    std::vector<Notification> m_notifications;
};

// Keeps the registrations and tells the observers of a change, as the state
// machine does after it released its lock.
class RecordingStateTracker : public IStateTracker {
public:
    std::uint32_t RegisterObserver(EDTMState state, IStateObserver* observer) override {
        m_registrations.push_back({state, observer});
        return static_cast<std::uint32_t>(m_registrations.size()) + 100;
    }
    void UnregisterObserver(std::uint32_t registration) override { m_unregistered.push_back(registration); }

    // Tells every observer registered for the new state.
    void Change(EDTMState previous, EDTMState current, const std::wstring& reason = {}) {
        for (std::size_t i = 0; i < m_registrations.size(); ++i) {
            const bool removed = std::find(m_unregistered.begin(), m_unregistered.end(),
                                           static_cast<std::uint32_t>(i) + 101) != m_unregistered.end();
            if (!removed && m_registrations[i].first == current)
                m_registrations[i].second->OnStateChanged(previous, current, reason);
        }
    }

    std::vector<std::pair<EDTMState, IStateObserver*>> m_registrations;
    std::vector<std::uint32_t> m_unregistered;
};

// Device hooks with a scripted answer for plain functions.
class ScriptedCallback : public IDTMBaseCallback {
public:
    bool Callback_ExecuteFunction(std::int32_t functionId, const std::wstring& invokeId, std::wstring&,
                                  bool& pending) override {
        m_executed.push_back({functionId, invokeId});
        if (m_execute)
            return m_execute(pending);
        return false;
    }
    void Callback_UpdateFunctions(XmlDocument&, std::int32_t operationPhase) override {
        m_updatedPhases.push_back(operationPhase);
    }

    std::function<bool(bool& pending)> m_execute;
    std::vector<std::pair<std::int32_t, std::wstring>> m_executed;
    std::vector<std::int32_t> m_updatedPhases;
};

// Records the functions reported finished.
class FinishedFunctions : public RecordingNotification {
public:
    void SignalFunctionFinished(std::wstring invokeId, bool success) override {
        m_finished.push_back({std::move(invokeId), success});
    }
    std::vector<std::pair<std::wstring, bool>> m_finished;
};

// The owner's container services, whose frame object comes from the test.
class FrameContainerServices : public ChannelOwnerDouble {
public:
    std::function<ComPtr<IUnknown>()> m_frame;

    IFdtContainer* GetFrameActiveX() override {
        // The frame's container is an incomplete type here; the object stands for it.
        return m_frame ? reinterpret_cast<IFdtContainer*>(m_frame().Detach()) : nullptr;
    }
};

} // namespace test
