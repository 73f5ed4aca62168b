// The data-set persistence calls of IPersistStreamInit as the frame makes
// them, by DTM state; dirty state, size and null pointers.
#include "TransmitterCoreOnFrame.h"

#include "framework/core/DTMStateMachine.h"
#include "platform/com/PersistStreamInit.h"
#include "platform/com/Stream.h"

namespace {

// Drives the IPersistStreamInit side of one DTM through the test frame and compares each call's
// HRESULT together with the DTM state it leaves. The first test walks a single DTM forward from Up
// through NewCreated and Configured to its release, so its steps depend on their order. The second
// starts from a configured DTM and follows the dirty flag through a save, a parameter change and
// another save. Calls run inside OnFrame and hand their result back through captured locals.
class PersistenceCalls : public test::TransmitterCoreOnFrame {
protected:
    ComPtr<IPersistStreamInit> Persist() { return m_dtm.As<IPersistStreamInit>(); }
    // The call's HRESULT and the state after it, as "hr state".
    std::wstring Run(const std::function<HRESULT(IPersistStreamInit&)>& call) {
        std::wstring answer;
        OnFrame([&] {
            const HRESULT hr = call(*Persist().Get());
            // The state is read in the same OnFrame turn as the call, so nothing queued behind it
            // can change the answer. HRESULTs print as signed decimals: E_FAIL becomes
            // "-2147467259".
            answer = std::to_wstring(hr) + L" " + std::to_wstring(static_cast<int>(m_core->GetState()));
        });
        return answer;
    }
    // Leaves out the state and so never touches m_core, which lets it serve after the release. The
    // initial E_UNEXPECTED matches no expected result, so a call that did not run fails the
    // comparison.
    HRESULT Result(const std::function<HRESULT(IPersistStreamInit&)>& call) {
        HRESULT hr = E_UNEXPECTED;
        OnFrame([&] { hr = call(*Persist().Get()); });
        return hr;
    }
    static ComPtr<IStream> NewStream() {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateMemoryStream(stream.Put()), S_OK);
        return stream;
    }
    static std::wstring Expect(HRESULT hr, EDTMState state) {
        return std::to_wstring(hr) + L" " + std::to_wstring(static_cast<int>(state));
    }
};

TEST_F(PersistenceCalls, AreAllowedOrRefusedByState) {
    ASSERT_TRUE(Create());
    // The temporary stream lives until the full expression ends, so it outlasts the call that uses
    // it.
    const auto save = [](IPersistStreamInit& p) { return p.Save(NewStream().Get(), TRUE); };
    const auto load = [](IPersistStreamInit& p) { return p.Load(NewStream().Get()); };
    const auto initNew = [](IPersistStreamInit& p) { return p.InitNew(); };
    const auto classId = [](IPersistStreamInit& p) {
        CLSID clsid{};
        const HRESULT hr = p.GetClassID(&clsid);
        // A success with the wrong class id is turned into a failure code, so comparing with S_OK
        // checks the id too.
        return hr == S_OK && clsid != DTMCore::kClsid ? E_UNEXPECTED : hr;
    };
    EXPECT_EQ(Run(classId), Expect(S_OK, EDTMState::Up));
    EXPECT_EQ(Run(save), Expect(E_FAIL, EDTMState::Up));
    EXPECT_EQ(Run(initNew), Expect(S_OK, EDTMState::NewCreated));
    // The first InitNew already left Up, so a repeat is refused and the state stays put.
    EXPECT_EQ(Run(initNew), Expect(E_FAIL, EDTMState::NewCreated));
    EXPECT_EQ(Run(load), Expect(E_FAIL, EDTMState::NewCreated));
    ASSERT_EQ(Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
                  return dtm.Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), result);
              }),
              L"TRUE");
    ASSERT_EQ(InitNew(test::CoreDeviceType(test::kTransmitter)), L"TRUE");
    ASSERT_EQ(Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
                  return dtm.Config(Bstr(test::kUserInformation).Get(), result);
              }),
              L"TRUE");
    EXPECT_EQ(Run(save), Expect(S_OK, EDTMState::Configured));
    EXPECT_EQ(Run(load), Expect(E_FAIL, EDTMState::Configured));
    EXPECT_EQ(Run(initNew), Expect(E_FAIL, EDTMState::Configured));
    // Released (Zombie, then ended): refused, never reopened.
    const LogCapture capture;
    // Release and load share one turn, so the load still meets the Zombie state and gets E_FAIL
    // instead of RPC_E_DISCONNECTED.
    OnFrame([&] {
        VARIANT_BOOL released = VARIANT_FALSE;
        EXPECT_EQ(m_dtm->PrepareToRelease(&released), S_OK);
        EXPECT_EQ(released, VARIANT_TRUE);
        EXPECT_EQ(load(*Persist().Get()), E_FAIL);
    });
    // Once the last step ran, no call reaches it.
    EXPECT_EQ(Result(classId), RPC_E_DISCONNECTED);
    EXPECT_EQ(Result(initNew), RPC_E_DISCONNECTED);
    EXPECT_EQ(Result(load), RPC_E_DISCONNECTED);
    // One refusal of the load in state Zombie, in the persistence's own words.
    const std::wstring logged = capture.Text();
    const std::wstring refusal = L"in state Zombie not allowed!";
    std::size_t refusals = 0;
    for (std::size_t at = logged.find(refusal); at != std::wstring::npos; at = logged.find(refusal, at + 1))
        ++refusals;
    // Only the load made in Zombie counts; the three disconnected calls must add no refusal.
    EXPECT_EQ(refusals, 1u) << logged;
    EXPECT_TRUE(capture.Contains(L"Reload " + refusal)) << logged;
}

TEST_F(PersistenceCalls, TellDirtinessAndTheExactSizeAndRefuseNullPointers) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const ComPtr<IStream> first = NewStream();
    EXPECT_EQ(Run([&](IPersistStreamInit& p) { return p.Save(first.Get(), TRUE); }),
              Expect(S_OK, EDTMState::Configured));
    // IsDirty answers S_OK for dirty and S_FALSE for unchanged; both are success codes, so the
    // exact value matters.
    EXPECT_EQ(Run([](IPersistStreamInit& p) { return p.IsDirty(); }), Expect(S_FALSE, EDTMState::Configured));
    OnFrame([&] {
        test::CoreParameterDocument fifteen(L"15");
        m_core->Callback_SetParameters(fifteen);
    });
    EXPECT_EQ(Run([](IPersistStreamInit& p) { return p.IsDirty(); }), Expect(S_OK, EDTMState::Configured));

    ULARGE_INTEGER size{};
    // Asked after the change and before the save, so the size must equal the bytes written next,
    // not merely bound them.
    EXPECT_EQ(Run([&](IPersistStreamInit& p) { return p.GetSizeMax(&size); }),
              Expect(S_OK, EDTMState::Configured));
    // A fresh stream keeps the first save's bytes out of the count.
    const ComPtr<IStream> second = NewStream();
    EXPECT_EQ(Run([&](IPersistStreamInit& p) { return p.Save(second.Get(), TRUE); }),
              Expect(S_OK, EDTMState::Configured));
    std::vector<BYTE> bytes;
    ASSERT_EQ(GetMemoryStreamBytes(second.Get(), bytes), S_OK);
    EXPECT_EQ(size.QuadPart, bytes.size());
    EXPECT_EQ(size.QuadPart >> 32, 0u);
    EXPECT_EQ(Run([](IPersistStreamInit& p) { return p.IsDirty(); }), Expect(S_FALSE, EDTMState::Configured));

    // Load with a stream gives E_FAIL in Configured, yet a null one must give E_POINTER: the
    // pointer check takes precedence over the state's refusal.
    const std::function<HRESULT(IPersistStreamInit&)> nulls[] = {
        [](IPersistStreamInit& p) { return p.Save(nullptr, TRUE); },
        [](IPersistStreamInit& p) { return p.Load(nullptr); },
        [](IPersistStreamInit& p) { return p.GetClassID(nullptr); },
        [](IPersistStreamInit& p) { return p.GetSizeMax(nullptr); },
    };
    for (const auto& call : nulls)
        EXPECT_EQ(Run(call), Expect(E_POINTER, EDTMState::Configured));
}

} // namespace
