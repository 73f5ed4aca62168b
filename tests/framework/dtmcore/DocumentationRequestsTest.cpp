// The frame's documentation of a function, built on the worker while the
// frame's call waits, and prints asked for by a user interface.
#include "DTMCoreTestBase.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/GlobalInterfaceTable.h"

namespace {

using test::DtmCoreOnFrame;
using test::Logged;

std::wstring FunctionCall(const std::wstring& id) {
    return L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
           L"<FDTFunctionCall func:functionId='" +
           id + L"'/></FDT>";
}

class DocumentationRequests : public DtmCoreOnFrame {
protected:
    std::wstring Documentation(const std::wstring& call) {
        Bstr text(L"untouched");
        HRESULT result = E_FAIL;
        OnFrame([&] {
            result = m_object.As<IDtmDocumentation>()->GetDocumentation(Bstr(call).Get(), text.Put());
        });
        EXPECT_EQ(result, S_OK);
        return text.Str();
    }
};

TEST_F(DocumentationRequests, BuildTheDocumentOnTheWorkerWithOnlineValuesOnlyForAConfirmedDevice) {
    ASSERT_TRUE(Create());
    {
        const LogCapture capture;
        EXPECT_EQ(Documentation(FunctionCall(L"2")), L"") << "refused before the configuration";
        EXPECT_TRUE(Logged(capture, LogLevel::Error, L"")) << capture.Text();
    }
    Configure();
    EXPECT_EQ(Documentation(FunctionCall(L"10")), L"") << "the about function is not printable";
    EXPECT_EQ(Documentation(L"<FDT"), L"");
    EXPECT_EQ(Documentation(FunctionCall(L"2")).substr(0, 30), L"<Documentation online='0' leng");
    ASSERT_EQ(SetCommunication(), L"TRUE");
    const auto expectDevice = [&](bool expected) {
        std::lock_guard guard(m_parts->lock);
        m_parts->expectedDevice = expected;
    };
    // A direct look sends no notifications; a match confirms the device on
    // its connection as any check does, a mismatch leaves the state as it was.
    struct Case {
        bool checkedBefore;
        std::int32_t identityState;
        bool expectedDevice;
        std::wstring online;
        std::int32_t stateAfter;
    };
    // Connected while the frame's thread is free to answer: the document is
    // asked for on that thread, which then waits for the worker.
    ASSERT_TRUE(m_core->CheckDeviceIdentity());
    const Case cases[] = {{false, 0, true, L"1", 1},
                          {false, 0, false, L"0", 0},
                          {true, 1, false, L"1", 1},
                          {false, 2, true, L"0", 2}};
    for (const Case& c : cases) {
        m_core->SetIdentityCheckState(0);
        if (c.checkedBefore) {
            expectDevice(true);
            ASSERT_TRUE(m_core->CheckDeviceIdentity());
        }
        expectDevice(c.expectedDevice);
        m_core->SetIdentityCheckState(c.identityState);
        const std::wstring document = Documentation(FunctionCall(L"3"));
        EXPECT_TRUE(document.starts_with(L"<Documentation online='" + c.online + L"'")) << document;
        EXPECT_EQ(m_core->GetIdentityCheckState(), c.stateAfter);
    }
}

TEST_F(DocumentationRequests, AnswerAtOnceWhileADeviceMethodWaitsForTheUser) {
    // Made first: the DTM's own logging settings would win otherwise.
    const LogCapture capture;
    ASSERT_TRUE(Create());
    Configure();
    ASSERT_EQ(SetCommunication(), L"TRUE");
    fixtures::ScriptedUserInterface& ui = UserInterface();
    HoldWorker(ui);
    EXPECT_EQ(Documentation(FunctionCall(L"2")), L"");
    EXPECT_TRUE(Logged(capture, LogLevel::Warning, L"waits for the user")) << capture.Text();
    EXPECT_EQ(FromInterface([&] { return ui.CancelMethod(); }), L"TRUE");
    test::TestOperations& operations = Operations();
    for (int round = 0; round < 500 && operations.IsMethodRunning(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(Documentation(FunctionCall(L"2")), L"");
    // A print a user interface asks for reaches the device model's print.
    EXPECT_EQ(FromInterface([&] { return ui.EditAction(1, 8, L"2"); }), L"TRUE");
    EXPECT_TRUE(m_parts->WaitFor(L"Print 2"));
}

TEST_F(DocumentationRequests, KeepEachCallsRequestAndResultWhenASecondArrivesThroughThePump) {
    ASSERT_TRUE(Create());
    Configure();
    ASSERT_EQ(SetCommunication(), L"TRUE");
    {
        std::lock_guard guard(m_parts->lock);
        m_parts->holdDocumentation = true;
    }
    const std::wstring first = FunctionCall(L"2");
    const std::wstring second = FunctionCall(L"2") + L"<!-- the second call -->";
    DWORD cookie = 0;
    OnFrame([&] {
        ASSERT_EQ(GetGlobalInterfaceTable().RegisterInterfaceInGlobal(m_object.As<IDtmDocumentation>().Get(),
                                                                      IidOf<IDtmDocumentation>(), &cookie),
                  S_OK);
    });
    std::wstring outer;
    std::thread frame([&] { outer = Documentation(first); });
    ASSERT_TRUE(m_parts->WaitFor(L"Documentation of the call, online 0"));
    // Another apartment's call reaches the frame's thread inside its pumped
    // wait for the first documentation.
    std::wstring inner;
    std::thread other([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            ComPtr<IDtmDocumentation> proxy;
            GetGlobalInterfaceTable().GetInterfaceFromGlobal(cookie, IidOf<IDtmDocumentation>(),
                                                             proxy.PutVoid());
            Bstr text;
            if (proxy)
                proxy->GetDocumentation(Bstr(second).Get(), text.Put());
            inner = text.Str();
        }
        CoUninitialize();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_parts->ReleaseDocumentation();
    other.join();
    frame.join();
    OnFrame([&] { GetGlobalInterfaceTable().RevokeInterfaceFromGlobal(cookie); });
    EXPECT_NE(inner.find(L"length='" + std::to_wstring(second.size()) + L"'"), std::wstring::npos) << inner;
    EXPECT_NE(outer.find(L"length='" + std::to_wstring(first.size()) + L"'"), std::wstring::npos) << outer;
}

} // namespace
