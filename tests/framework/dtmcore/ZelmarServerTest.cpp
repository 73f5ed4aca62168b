// The Zelmar library as a frame meets it: registration, creation by ProgID,
// the interface map, a creation that fails, and one DTM from start to end.
#include "fixtures/ServerChecks.h"
#include "fixtures/SimulatedFrame.h"
#include "fixtures/SimulatedTransmitter.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TemporaryRegistry.h"
#include "framework/dtmcore/DTMCore.h"
#include "platform/com/Activation.h"
#include "platform/com/Guid.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFdtContainer.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

using fixtures::CanUnloadNow;
using fixtures::ClassesRootValue;
using fixtures::HasClassesRootKey;

namespace {

// The same GUID stands written out in the ProgID rows of the registration test, and there
// DTMCore::kClsid is compared with what the ProgIDs resolve to. A new class identifier has to
// change in all these places together.
constexpr const wchar_t* kClassKey = L"CLSID\\{563AED63-6123-499E-AC8D-778E8B475053}";
constexpr const wchar_t* kAppId = L"{DDCA84A8-C835-43AA-88FD-FBF09C4A28F7}";

// Gives an empty path when the variable is unset, which SetUp turns into a failed test. A variable
// naming a folder that does not exist makes canonical throw instead.
std::filesystem::path BinFolder() {
    const char* bin = std::getenv("ZELMAR_TEST_BIN");
    return bin ? std::filesystem::canonical(bin) : std::filesystem::path();
}

// The default folder is looked up anew at each call. The test of the failing creation passes its
// own folder to address a copy of the library.
std::wstring LibraryPath(const std::filesystem::path& folder = BinFolder()) {
    return Utf8ToWide((folder / "libZelmar.so").string());
}

// Linux lists one entry per thread of the process in this folder, so the number of entries is the
// number of live threads at the moment of the call.
std::size_t ThreadCount() {
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// GoogleTest builds a new fixture object for each test, so every test gets its own registry and
// data folder and registers the library itself.
class ZelmarServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(BinFolder().empty()) << "ZELMAR_TEST_BIN is not set";
        // The installed settings log below the user's data folder.
        setenv("XDG_DATA_HOME", m_data.Path().c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }

    // What the DTM logged, for the messages of failed expectations.
    std::string LogText() const {
        // Read when called, not earlier. Streamed into an EXPECT, it is evaluated only if the
        // expectation fails, so a passing test never opens the log.
        return TempFolder::Read(Utf8ToWide((m_data.Path() / "Varnex" / "DTMlogging" / "Zelmar.log").string()));
    }

    TemporaryRegistry m_registry;
    TempFolder m_data;
};

TEST_F(ZelmarServer, RegistrationWritesTheClassAndUnregistrationLeavesTheApplication) {
    const std::wstring path = LibraryPath();
    ASSERT_EQ(RegisterServer(path), S_OK);
    const std::wstring classKey = kClassKey;
    // Each row holds a key, a value name and the expected data; an empty name means the default
    // value of the key. The InprocServer32 row expects exactly the path handed to RegisterServer.
    const std::wstring rows[][3] = {
        {L"AppID\\" + std::wstring(kAppId), L"", L"Zelmar"},
        {L"AppID\\Zelmar.DLL", L"AppID", kAppId},
        {L"Zelmar.DTMCore.1", L"", L"DTMCore Class"},
        {L"Zelmar.DTMCore.1\\CLSID", L"", L"{563AED63-6123-499E-AC8D-778E8B475053}"},
        {L"Zelmar.DTMCore", L"", L"DTMCore Class"},
        {L"Zelmar.DTMCore\\CLSID", L"", L"{563AED63-6123-499E-AC8D-778E8B475053}"},
        {L"Zelmar.DTMCore\\CurVer", L"", L"Zelmar.DTMCore.1"},
        {classKey, L"", L"DTMCore Class"},
        {classKey, L"AppID", kAppId},
        {classKey + L"\\ProgID", L"", L"Zelmar.DTMCore.1"},
        {classKey + L"\\VersionIndependentProgID", L"", L"Zelmar.DTMCore"},
        {classKey + L"\\InprocServer32", L"", path},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\TypeLib", L"", L"{EF72E18A-FD1E-44C8-BB04-4DD015F4955C}"},
    };
    // EXPECT rather than ASSERT, so one run reports every wrong row, each named by its key and
    // value name.
    for (const auto& row : rows)
        EXPECT_EQ(ClassesRootValue(row[0], row[1]), row[2]) << WideToUtf8(row[0] + L" " + row[1]);
    // Only the existence of these keys is checked, not any data in them.
    for (const std::wstring& key :
         {classKey + L"\\Programmable",
          classKey + L"\\Implemented Categories\\{036D1490-387B-11D4-86E1-00E0987270B9}",
          classKey + L"\\Implemented Categories\\{036D1491-387B-11D4-86E1-00E0987270B9}"})
        EXPECT_TRUE(HasClassesRootKey(key)) << WideToUtf8(key);
    // The versioned and the version-independent ProgID must both lead to the class. Create relies
    // on the second one.
    for (const wchar_t* progId : {L"Zelmar.DTMCore", L"Zelmar.DTMCore.1"}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, DTMCore::kClsid);
    }

    ASSERT_EQ(UnregisterServer(path), S_OK);
    for (const std::wstring& gone : {std::wstring(L"Zelmar.DTMCore.1"), std::wstring(L"Zelmar.DTMCore"), classKey})
        EXPECT_FALSE(HasClassesRootKey(gone)) << WideToUtf8(gone);
    // Unregistration may remove only the class's own key below CLSID, never the CLSID key that all
    // classes share. Both AppID entries stay as well.
    for (const std::wstring& kept : {L"AppID\\" + std::wstring(kAppId), std::wstring(L"AppID\\Zelmar.DLL"),
                                     std::wstring(L"CLSID")})
        EXPECT_TRUE(HasClassesRootKey(kept)) << WideToUtf8(kept);
}

// A frame that creates the DTM by ProgID.
class ZelmarOnFrame : public ZelmarServer {
protected:
    void SetUp() override {
        ZelmarServer::SetUp();
        // Comes after the base SetUp, so the data folder is already set when the frame starts. The
        // transmitter is declared before the frame and therefore outlives it.
        m_frame = std::make_unique<fixtures::SimulatedFrame>(m_transmitter);
    }
    void TearDown() override {
        // The frame goes first, while the data folder variable is still set for whatever runs
        // until it ends.
        m_frame.reset();
        ZelmarServer::TearDown();
    }
    // The lambdas passed here capture locals by reference and their results are read on the next
    // line, so the helpers depend on this call returning only after the work has run. The class is
    // registered as Apartment, so creation, calls and the last release all go through here to stay
    // on one thread.
    void OnFrame(const std::function<void()>& work) { m_frame->RunOnFrameThread(work); }
    // Returns the error of the ProgID lookup if that fails, otherwise the result of the creation.
    // E_FAIL stands only if the work never sets it.
    HRESULT Create(ComPtr<IDtm>& dtm) {
        HRESULT created = E_FAIL;
        OnFrame([&] {
            CLSID clsid{};
            created = CLSIDFromProgID(L"Zelmar.DTMCore", &clsid);
            if (SUCCEEDED(created))
                created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDtm::kIid, dtm.PutVoid());
        });
        return created;
    }
    std::wstring Ask(IDtm& dtm, const std::function<HRESULT(IDtm&, VARIANT_BOOL*)>& call) {
        std::wstring answer;
        OnFrame([&] {
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). Only VARIANT_TRUE yields TRUE,
            // so a call that succeeds without touching the result reads as FALSE.
            VARIANT_BOOL result = 7;
            const HRESULT hr = call(dtm, &result);
            answer = FAILED(hr) ? L"fails" : result == VARIANT_TRUE ? L"TRUE" : L"FALSE";
        });
        return answer;
    }
    bool WaitForEvent(const std::wstring& method) {
        const auto seen = [&] {
            return std::ranges::any_of(m_frame->Events(),
                                       [&](const fixtures::FrameEvent& event) { return event.method == method; });
        };
        // Waits for one more event each round until the wanted one is recorded or a wait fails.
        // With 3 events and no match it waits for the 4th, looks again, then waits for the 5th. If
        // several arrive at once, the next waits are already met and the count catches up.
        for (std::size_t count = m_frame->Events().size() + 1; !seen() && m_frame->WaitForEvents(count); ++count) {
        }
        return seen();
    }
    // The decoupled last step runs on the frame's thread after the release call.
    bool WaitUntilUnused(const std::wstring& library) {
        // Up to 1000 rounds with 10 ms between them, so it gives up after 10 seconds at the
        // earliest. The pause lies outside OnFrame, which leaves the frame's thread free to run
        // the pending step between two questions.
        for (int round = 0; round < 1000; ++round) {
            HRESULT unused = S_FALSE;
            OnFrame([&] { unused = CanUnloadNow(library); });
            if (unused == S_OK)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fixtures::SimulatedTransmitter m_transmitter;
    std::unique_ptr<fixtures::SimulatedFrame> m_frame;
};

// Returns the HRESULT as decimal text, so S_OK reads "0" and a missing interface has a text of its
// own. In that case the result is not written, so the caller must initialise it. It does not
// switch threads itself and has to be called inside OnFrame.
std::wstring Environment2(const ComPtr<IDtm>& dtm, IFdtContainer* container, VARIANT_BOOL* result) {
    const ComPtr<IDtm2> second = dtm.As<IDtm2>();
    return second ? std::to_wstring(second->Environment2(Bstr(L"TAG").Get(), container,
                                                         Bstr(L"<FDTVersion major='1' minor='2' release='1' build='0'/>").Get(),
                                                         result))
                  : L"no IDtm2";
}

TEST_F(ZelmarOnFrame, AnswersItsInterfaceMapAndGoesFromCreationToItsLastRelease) {
    const std::wstring library = LibraryPath();
    ASSERT_EQ(RegisterServer(library), S_OK);
    ComPtr<IDtm> dtm;
    ASSERT_EQ(Create(dtm), S_OK);
    OnFrame([&] {
        const IID interfaces[] = {IDTMCore::kIid, IDispatch::kIid, IDtm::kIid, IDtm2::kIid,
                                  IDtmActiveXInformation::kIid, IDTMBaseServices::kIid, IDtmInformation::kIid,
                                  IDtmParameter::kIid, IFdtEvents::kIid, IPersistStreamInit::kIid,
                                  IDtmChannel::kIid, IDtmOnlineParameter::kIid, IDtmDocumentation::kIid,
                                  IFdtCommunicationEvents::kIid, IParameterAccess::kIid, IUserInteraction::kIid,
                                  IMethodInteraction::kIid, IDtmInformation2::kIid};
        for (const IID& iid : interfaces) {
            ComPtr<IUnknown> answer;
            EXPECT_EQ(dtm->QueryInterface(iid, answer.PutVoid()), S_OK) << WideToUtf8(StringFromCLSID(iid));
        }
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(dtm->QueryInterface(IDispatch::kIid, dispatch.PutVoid()), S_OK);
        // IDispatch has to be the one IDtm derives from, so that the same pointer serves
        // late-bound callers and IDtm.
        EXPECT_EQ(dispatch.Get(), static_cast<IDispatch*>(dtm.Get()));
        const ComPtr<IFdtCommunicationEvents> events = dtm.As<IFdtCommunicationEvents>();
        // No communication has been set and no request sent yet; both notifications must still be
        // accepted, even with null arguments.
        EXPECT_EQ(events->OnAbort(nullptr), S_OK);
        EXPECT_EQ(events->OnTransactionResponse(Bstr(L"1").Get(), nullptr), S_OK);
        EXPECT_EQ(dtm.As<IParameterAccess>()->RequestParameterWrite(1, nullptr, 1, 0, 0), E_NOTIMPL);
    });

    std::wstring persisted;
    OnFrame([&] { persisted = std::to_wstring(dtm.As<IPersistStreamInit>()->InitNew()); });
    EXPECT_EQ(persisted, L"0");
    std::wstring environment;
    OnFrame([&] {
        // Starts as FALSE, so TRUE in the text proves that the call wrote it.
        VARIANT_BOOL result = VARIANT_FALSE;
        environment = Environment2(dtm, m_frame->GetContainer().Get(), &result);
        environment += result == VARIANT_TRUE ? L" TRUE" : L" FALSE";
    });
    EXPECT_EQ(environment, L"0 TRUE") << LogText();
    const std::wstring deviceType =
        L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        L"<fdt:DtmDeviceType><fdt:VersionInformation name='Zelmar Pressure Transmitter' vendor='V' version='1' "
        L"date='2026-12-12'/></fdt:DtmDeviceType></FDT>";
    EXPECT_EQ(Ask(*dtm.Get(), [&](IDtm& d, VARIANT_BOOL* r) { return d.InitNew(Bstr(deviceType).Get(), r); }),
              L"TRUE");
    EXPECT_EQ(Ask(*dtm.Get(),
                  [&](IDtm& d, VARIANT_BOOL* r) {
                      return d.Config(Bstr(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'>"
                                           L"<UserInfo userLevel='maintenance'/></FDT>")
                                          .Get(),
                                      r);
                  }),
              L"TRUE");
    EXPECT_EQ(Ask(*dtm.Get(),
                  [&](IDtm& d, VARIANT_BOOL* r) {
                      return d.SetCommunication(m_frame->GetCommunication().Get(), r);
                  }),
              L"TRUE");
    // TRUE only means that the release has begun. Its end is reported by the event awaited next,
    // and ReleaseCommunication follows only after that.
    EXPECT_EQ(Ask(*dtm.Get(), [](IDtm& d, VARIANT_BOOL* r) { return d.PrepareToReleaseCommunication(r); }),
              L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    EXPECT_EQ(Ask(*dtm.Get(), [](IDtm& d, VARIANT_BOOL* r) { return d.ReleaseCommunication(r); }), L"TRUE");
    EXPECT_EQ(Ask(*dtm.Get(), [](IDtm& d, VARIANT_BOOL* r) { return d.PrepareToRelease(r); }), L"TRUE");
    // Drops the test's reference on the frame's thread, where the object was created, instead of
    // at the end of the test body on the test's own thread.
    OnFrame([&] { dtm = nullptr; });
    EXPECT_TRUE(WaitUntilUnused(library));
}

TEST_F(ZelmarOnFrame, FailsWithoutItsSatelliteAndLeavesNothingBehind) {
    // The library alone in a folder of its own, with its installation files.
    TempFolder alone;
    std::filesystem::copy_file(BinFolder() / "libZelmar.so", alone.Path() / "libZelmar.so");
    // The resource folders go along, so that their absence cannot be the reason for the failure.
    for (const char* folder : {"XML", "NLS"})
        std::filesystem::copy(BinFolder() / folder, alone.Path() / folder, std::filesystem::copy_options::recursive);
    const std::wstring library = LibraryPath(alone.Path());
    ASSERT_EQ(RegisterServer(library), S_OK);
    // Counted after the frame has started and the library is registered, so only threads left over
    // by the creation can raise the number.
    const std::size_t threadsBefore = ThreadCount();
    ComPtr<IDtm> dtm;
    EXPECT_EQ(Create(dtm), E_FAIL);
    EXPECT_FALSE(dtm);
    // Fewer threads are accepted, since an unrelated one may end meanwhile; only growth counts as
    // a leftover.
    EXPECT_LE(ThreadCount(), threadsBefore);
    HRESULT unused = S_FALSE;
    // Asked once, without the polling of WaitUntilUnused: after a failed creation the library must
    // be unloadable as soon as the call has returned.
    OnFrame([&] { unused = CanUnloadNow(library); });
    EXPECT_EQ(unused, S_OK);
}

} // namespace
