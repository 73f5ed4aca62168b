#pragma once
// The transmitter's device methods as the device model runs them: the method
// initializer over the method environment of the HART test device filled
// with the transmitter's description, the operations object running each
// method on a worker thread and carrying the parameter actions, the English
// texts of the installed language file, the simulated transmitter behind the
// simulated frame, and a manual clock that the script moves on timed pages.
#include "DeviceModel/WorkerThread.h"
#include "DeviceModel/methods/MethodTestBench.h"
#include "DeviceModel/services/Operations.h"
#include "DtmSpecific/MethodInitializer.h"
#include "DtmSpecific/TransmitterModel.h"
#include "platform/system/Clock.h"

#include <filesystem>
#include <memory>

namespace test {

class TransmitterMethodBench : public MethodTestBench {
protected:
    using Steps = std::vector<ScriptedUserInterface::Step>;

    TransmitterMethodBench() : MethodTestBench(TransmitterDescription()) {
        m_ui.respond = [this](const std::wstring& answer) { m_operations.RespondToMethod(answer); };
        m_ui.cancel = [this] { m_operations.CancelMethod(); };
        m_environment.SetOperations(&m_operations);
        m_device.m_service.SetOperations(&m_operations);
    }
    ~TransmitterMethodBench() override {
        // No step of the script may still be moving the clock.
        WaitUntil([this] { return m_ui.Served() == Pages().size(); });
        m_device.m_service.SetOperations(&m_device.m_operations);
    }

    void SetUp() override {
        MethodTestBench::SetUp();
        GetLanguageSupport().SetLanguageFromFile(
            (std::filesystem::path(ZELMAR_SOURCE_DIR) / "install/NLS/Language.xml").wstring(), L"1033", true);
        CMethodInitializer(&m_environment).Initialize();
    }

    // Runs the method through the operations object on a worker, the script
    // answering its pages; whether it ended without abort.
    bool Call(std::int32_t id, Steps steps) {
        m_ui.Script(std::move(steps));
        bool called = false;
        {
            auto worker = std::make_shared<Worker>([this, id, &called] {
                called = m_operations.CallMethod(id, kCaller);
            });
            SetWorker(worker);
            EXPECT_FALSE(worker->Join().HasError());
            SetWorker(nullptr);
        }
        return called;
    }

    // Steps of the script.
    static ScriptedUserInterface::Step Ok() { return ScriptedUserInterface::Click(L"ok"); }
    static ScriptedUserInterface::Step Enter(const std::wstring& value) {
        return ScriptedUserInterface::Click(L"ok", value);
    }
    static ScriptedUserInterface::Step Choose(int index) { return Enter(std::to_wstring(index)); }
    static ScriptedUserInterface::Step Cancel() { return ScriptedUserInterface::Click(L"cancel"); }
    // One second passes on a timed page; answered first when given.
    ScriptedUserInterface::Step Tick(bool answer = false) {
        return [this, answer](ScriptedUserInterface& ui, const std::wstring& page) {
            if (answer)
                ui.respond(ScriptedUserInterface::Answer(page, L"ok"));
            WaitUntil([&] {
                const std::shared_ptr<Worker> worker = RunningWorker();
                return !worker || worker->IsAsleep();
            });
            m_clock.Advance(1000);
        };
    }
    // The n seconds of a countdown page.
    Steps Wait(int seconds) {
        Steps steps;
        for (int i = 0; i < seconds; ++i)
            steps.push_back(Tick());
        return steps;
    }

    // Each method page shown so far as its kind ("message", "list", "entry",
    // "delay"), a blank and its text.
    std::vector<std::wstring> PageTexts() const {
        std::vector<std::wstring> texts;
        for (const std::wstring& page : Pages()) {
            std::wstring text = At(page, L"//ControlData/@label");
            if (text.empty() || text == L"<missing>")
                text = At(page, L"//*[@controlId='2']/@label");
            const bool value = At(page, L"//Response/Value/@value") != L"<missing>";
            const wchar_t* kind = page.find(L"ComboBox") != std::wstring::npos          ? L"list "
                                  : text.find(L"\nDelay for ") != std::wstring::npos ? L"delay "
                                  : value                                            ? L"entry "
                                                                                     : L"message ";
            texts.push_back(kind + text);
        }
        return texts;
    }

    fixtures::SimulatedTransmitter& Transmitter() { return m_link.m_transmitter; }

    ManualClock m_clock{1000};
    ScopedClock m_installed{m_clock};
    COperations m_operations{&m_environment};

private:
    void SetWorker(std::shared_ptr<Worker> worker) {
        std::lock_guard lock(m_workerLock);
        m_worker = std::move(worker);
    }
    std::shared_ptr<Worker> RunningWorker() {
        std::lock_guard lock(m_workerLock);
        return m_worker;
    }

    std::mutex m_workerLock;
    std::shared_ptr<Worker> m_worker; // guarded by m_workerLock
};

} // namespace test
