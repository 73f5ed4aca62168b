#pragma once
// A user interface for device methods: records every notification (as
// RecordingUIManager does) and answers each method page (notification 5000)
// from a thread of its own, as the frame's thread answers a real one. A
// script gives one step per page in order; pages past the script are left
// unanswered. Answers and cancels go where the test points them.
#include "DeviceModel/ParameterTestDoubles.h"
#include "platform/xml/XmlDocument.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace test {

class ScriptedUserInterface : public RecordingUIManager {
public:
    static constexpr std::int32_t kMethodPage = 5000;
    using Step = std::function<void(ScriptedUserInterface&, const std::wstring& page)>;

    ScriptedUserInterface() : m_thread([this] { Serve(); }) {}
    ~ScriptedUserInterface() override {
        {
            std::lock_guard lock(m_queueLock);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Where answers and cancel requests go (the operations object or a method).
    std::function<void(const std::wstring&)> respond;
    std::function<void()> cancel;
    // Runs on the thread that posts a method page, as it posts it; set before the method starts.
    std::function<void(const std::wstring&)> posting;

    void Script(std::vector<Step> steps) {
        std::lock_guard lock(m_queueLock);
        m_steps.assign(steps.begin(), steps.end());
    }

    void Notify(const std::wstring& controlName, std::int32_t code, const std::wstring& text) override {
        RecordingUIManager::Notify(controlName, code, text);
        if (code != kMethodPage)
            return;
        if (posting)
            posting(text);
        std::lock_guard lock(m_queueLock);
        m_pages.push_back(text);
        m_wake.notify_all();
    }

    // The page with Response/@clicked set and, when given, the value of its
    // first Value; as in a real interface, a disabled control takes no value.
    static std::wstring Answer(const std::wstring& page, const wchar_t* clicked,
                               std::optional<std::wstring> value = std::nullopt) {
        XmlDocument document;
        document.LoadXml(page);
        document.SelectSingleNode(L"//Response").SetAttribute(L"clicked", clicked);
        const bool disabled = static_cast<bool>(document.SelectSingleNode(L"//ControlData[@enabled='0']"));
        if (value && !disabled)
            document.SelectSingleNode(L"//Response/Value").SetAttribute(L"value", *value);
        return document.Xml();
    }
    static Step Click(const wchar_t* clicked, std::optional<std::wstring> value = std::nullopt) {
        return [clicked, value](ScriptedUserInterface& ui, const std::wstring& page) {
            ui.respond(Answer(page, clicked, value));
        };
    }
    static Step CancelMethod() {
        return [](ScriptedUserInterface& ui, const std::wstring&) { ui.cancel(); };
    }
    static Step Leave() {
        return [](ScriptedUserInterface&, const std::wstring&) {};
    }
    // How many pages were answered, or left, by the script so far.
    std::size_t Served() const {
        std::lock_guard lock(m_queueLock);
        return m_served;
    }

private:
    void Serve() {
        for (;;) {
            std::wstring page;
            Step step;
            {
                std::unique_lock lock(m_queueLock);
                m_wake.wait(lock, [this] { return m_stopping || !m_pages.empty(); });
                if (m_stopping)
                    return;
                page = std::move(m_pages.front());
                m_pages.pop_front();
                if (!m_steps.empty()) {
                    step = std::move(m_steps.front());
                    m_steps.pop_front();
                }
            }
            if (step)
                step(*this, page);
            std::lock_guard lock(m_queueLock);
            ++m_served;
        }
    }

    mutable std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::deque<std::wstring> m_pages; // guarded by m_queueLock
    std::deque<Step> m_steps;         // guarded by m_queueLock
    std::size_t m_served = 0;         // guarded by m_queueLock
    bool m_stopping = false;          // guarded by m_queueLock
    std::thread m_thread;             // last: starts once the rest exists
};

} // namespace test
