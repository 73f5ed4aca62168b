#pragma once
// Methods written for the tests over the small HART test device, connected
// to the simulated transmitter: each body is a function of the test; pages
// are answered by the scripted user interface from its own thread, and
// answers and cancels go to the method started last.
#include "DeviceModel/ScriptedUserInterface.h"
#include "DeviceModel/WorkerThread.h"
#include "DeviceModel/commands/HartTestDevice.h"
#include "DeviceModel/methods/HARTMethodBase.h"
#include "DeviceModel/methods/HARTMethodEnvironment.h"
#include "DeviceModel/methods/MethodStore.h"
#include "framework/foundation/LanguageSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace test {

class TestMethod : public CHARTMethodBase {
public:
    using Body = std::function<std::wstring(TestMethod&)>;

    TestMethod(CMethodEnvironment* environment, std::int32_t id, const std::wstring& name, Body body)
        : CHARTMethodBase(environment, id, name, L"", L"", false), m_body(std::move(body)) {
        SetLabel(name + L"_Label");
    }
    std::atomic<int> runs{0};

protected:
    std::wstring DoExecute(const std::wstring&, IMethod*) override {
        ++runs;
        return m_body ? m_body(*this) : L"";
    }

private:
    Body m_body;
};

inline constexpr const wchar_t* kCaller = L"online-ui";

class MethodTestBench : public ::testing::Test {
protected:
    MethodTestBench() : MethodTestBench(HartTestDevice::Description{}) {}
    // A device model filled by another description.
    explicit MethodTestBench(const HartTestDevice::Description& description) : m_device(description) {
        m_environment.SetMethodStore(&m_store);
        m_ui.respond = [this](const std::wstring& answer) { m_started.load()->HandleResponse(answer); };
        m_ui.cancel = [this] { m_started.load()->Cancel(); };
    }

    void SetUp() override {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
        for (const auto& [key, text] : {std::pair{L"METHOD_LABEL_OK", L"OK"},
                                        {L"METHOD_LABEL_CANCEL", L"Cancel"},
                                        {L"zero_Label", L"  Zero trim  "},
                                        {L"METHOD_START_SCREEN_NOTE", L"Press OK to start."},
                                        {L"METHOD_START_NO_HELP_AVAILABLE", L"No help."}})
            GetLanguageSupport().SetText(key, text);
        m_device.Attach(&m_link.m_access, &m_link.m_status);
        m_link.Connect();
    }

    TestMethod& AddMethod(std::int32_t id, const std::wstring& name, TestMethod::Body body = {}) {
        auto method = std::make_unique<TestMethod>(&m_environment, id, name, std::move(body));
        TestMethod& added = *method;
        m_methods->AddMethod(id, std::move(method));
        return added;
    }
    // Runs the method on this thread, as the worker runs it.
    std::wstring Run(TestMethod& method, const std::wstring& caller = kCaller) {
        m_started = &method;
        return method.Execute(L"", caller, nullptr);
    }
    // Runs the method on a worker, as the DTM core does. A page that waits
    // where none should would hold it for good: cancels then end it, and
    // the run counts as not ended by itself.
    bool RunsToItsEnd(TestMethod& method, const std::wstring& caller = kCaller) {
        m_started = &method;
        std::atomic<bool> ended{false};
        test::Worker worker([&] {
            method.Execute(L"", caller, nullptr);
            ended = true;
        });
        const bool byItself = test::WaitUntil([&] { return ended.load(); });
        while (!test::WaitUntil([&] { return ended.load(); }, std::chrono::milliseconds(100)))
            method.Cancel();
        return byItself;
    }
    std::vector<std::wstring> Pages() const { return m_ui.Texts(ScriptedUserInterface::kMethodPage); }
    std::size_t Finished() const { return m_ui.Texts(5001).size(); }
    // The text at the query in the page.
    static std::wstring At(const std::wstring& page, const wchar_t* query) {
        XmlDocument document;
        document.LoadXml(page);
        const XmlNode node = document.SelectSingleNode(query);
        return node ? node.Text() : L"<missing>";
    }

    // First: the frame and the provider outlive the service.
    ConnectedHartAccess m_link;
    HartTestDevice m_device;
    CBaseLibraryInterfaces m_bundle{nullptr, &m_ui, L"./", nullptr, nullptr, nullptr, nullptr, nullptr};
    CHARTMethodEnvironment m_environment{&m_bundle, &m_device.m_parameters, &m_device.m_service,
                                         &m_device.m_common, nullptr};
    CMethodStore m_store{&m_device.m_common};
    CMethodStore* m_methods = &m_store; // where AddMethod puts methods
    std::atomic<IMethod*> m_started{nullptr};
    // Last: its thread ends before the methods it answers go.
    ScriptedUserInterface m_ui;
};

} // namespace test
