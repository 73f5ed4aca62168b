/*
 * Loads the two control libraries, online and offline, and drives them as a frame does: register
 * the server, create the control from its ProgID, give it a DTM and a function call, then release
 * it. The tests loop over one table of libraries, so what differs between the two is mostly a
 * column there. FakeDtm records the calls it receives as text lines, and the simulated frame
 * supplies the thread on which controls are made. CanUnloadNow brackets a control's life: S_FALSE
 * while it exists, S_OK once it is closed.
 */
#include "fixtures/FakeDtm.h"
#include "fixtures/FrameControlSite.h"
#include "fixtures/ServerChecks.h"
#include "fixtures/SimulatedFrame.h"
#include "fixtures/TemporaryRegistry.h"
#include "platform/com/Activation.h"
#include "platform/com/ErrorInfo.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/fdt/IFdtActiveX.h"
#include "platform/fdt/IFdtContainer.h"
#include "platform/satellite/IUpdateUI.h"
#include "platform/system/TextConversion.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/GlobalInterfaceTable.h"
#include "platform/windowing/OleInterfaces.h"
#include "platform/windowing/WindowApi.h"
#include "ui/framework/FdtActiveXImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using fixtures::CanUnloadNow;
using fixtures::ClassesRootValue;
using fixtures::FakeDtm;
using fixtures::FrameControlSite;
using fixtures::HasClassesRootKey;

namespace {

struct ControlLibrary {
    const char* file;
    std::wstring name;
    std::wstring appId;
    std::wstring clsid;
    std::wstring typeLibrary;
    LRESULT printAnswer; // the online control handles the print request, the offline one does not
};

const ControlLibrary kLibraries[] = {
    {"libZelmarOnlineUI.so", L"ZelmarOnlineUI", L"{CF1AACD6-7681-4D6C-B421-4104A1DACF78}",
     L"{D83D993F-0053-4921-A87D-78512B717425}", L"{9463DF7A-44C9-44B7-8F23-F4EE0706003E}", 1},
    {"libZelmarOfflineUI.so", L"ZelmarOfflineUI", L"{B2D20947-AFB3-43C1-B3B4-173B94198171}",
     L"{BAA81ACE-6A8B-432D-AABB-B3D63ADD334C}", L"{FB1BDE57-A9F3-4B12-A412-A0E679B1D797}", 0},
};

constexpr const wchar_t* kFunctionCall =
    L"<FDT xmlns='x-schema:FDTSchema.xml' "
    L"xmlns:fc='x-schema:DTMFunctionCallSchema.xml'><fc:FunctionCall/></FDT>";

// Answers an empty string when the variable is unset, which SetUp turns into a failure. The
// directory goes through canonical, so it must exist (canonical throws otherwise) and the result
// is absolute. The same string is later expected back from InprocServer32 and, with the resource
// number appended, from ToolboxBitmap32.
std::wstring LibraryPath(const char* file) {
    const char* bin = std::getenv("ZELMAR_TEST_BIN");
    return bin ? Utf8ToWide(std::filesystem::canonical(bin).string()) + L"/" + Utf8ToWide(file)
               : std::wstring();
}

class ControlServer : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use LibraryPath
    // without checking it again.
    void SetUp() override {
        for (const ControlLibrary& library : kLibraries)
            ASSERT_FALSE(LibraryPath(library.file).empty()) << "ZELMAR_TEST_BIN is not set";
    }
    // GoogleTest builds a new fixture object for each test, so each test registers its servers
    // under a TemporaryRegistry of its own.
    TemporaryRegistry registry;
};

TEST_F(ControlServer, RegistrationWritesTheControlAndUnregistrationLeavesTheRoots) {
    for (const ControlLibrary& library : kLibraries) {
        SCOPED_TRACE(library.file);
        const std::wstring path = LibraryPath(library.file);
        ASSERT_EQ(RegisterServer(path), S_OK);
        const std::wstring progId = library.name + L".UICtrl.1";
        const std::wstring independent = library.name + L".UICtrl";
        const std::wstring description = library.name + L".UICtrl Class";
        const std::wstring classKey = L"CLSID\\" + library.clsid;
        // Each row is two pairs. The first holds the key and the value name, where an empty name
        // means the key's default value; the second holds the expected data, and its other half is
        // unused padding that lets one pair type serve both.
        const std::pair<std::wstring, std::wstring> values[][2] = {
            {{L"AppID\\" + library.appId, L""}, {library.name, L""}},
            {{L"AppID\\" + library.name + L".DLL", L"AppID"}, {library.appId, L""}},
            {{progId, L""}, {description, L""}},
            {{progId + L"\\CLSID", L""}, {library.clsid, L""}},
            {{independent + L"\\CLSID", L""}, {library.clsid, L""}},
            {{independent + L"\\CurVer", L""}, {progId, L""}},
            {{classKey, L""}, {description, L""}},
            {{classKey, L"AppID"}, {library.appId, L""}},
            {{classKey + L"\\ProgID", L""}, {progId, L""}},
            {{classKey + L"\\VersionIndependentProgID", L""}, {independent, L""}},
            {{classKey + L"\\InprocServer32", L""}, {path, L""}},
            {{classKey + L"\\InprocServer32", L"ThreadingModel"}, {L"Apartment", L""}},
            {{classKey + L"\\ToolboxBitmap32", L""}, {path + L", 102", L""}},
            {{classKey + L"\\MiscStatus", L""}, {L"0", L""}},
            {{classKey + L"\\MiscStatus\\1", L""}, {L"131473", L""}},
            {{classKey + L"\\TypeLib", L""}, {library.typeLibrary, L""}},
            {{classKey + L"\\Version", L""}, {L"1.0", L""}},
        };
        for (const auto& row : values)
            EXPECT_EQ(ClassesRootValue(row[0].first, row[0].second), row[1].first)
                << WideToUtf8(row[0].first);
        EXPECT_TRUE(HasClassesRootKey(classKey + L"\\Programmable"));
        EXPECT_TRUE(HasClassesRootKey(classKey + L"\\Control"));
        // Follows the version-independent ProgID to its class as a client would, then turns the
        // CLSID back into text to compare it with the table.
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(independent.c_str(), &clsid), S_OK);
        EXPECT_EQ(StringFromCLSID(clsid), library.clsid);

        ASSERT_EQ(UnregisterServer(path), S_OK);
        // Unregistering removes the keys that belong to this library but must leave the shared
        // AppID and CLSID roots, under which other servers have their entries too.
        for (const std::wstring& gone :
             {L"AppID\\" + library.appId, L"AppID\\" + library.name + L".DLL", progId, independent, classKey})
            EXPECT_FALSE(HasClassesRootKey(gone)) << WideToUtf8(gone);
        EXPECT_TRUE(HasClassesRootKey(L"AppID"));
        EXPECT_TRUE(HasClassesRootKey(L"CLSID"));
    }
}

TEST_F(ControlServer, TheFrameHostsBothControlsAtOnceAndTheyRegisterWithTheDtm) {
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame(transmitter);
    fixtures::FakeDtmScript script;
    // No view of this DTM has a pre-edit action.
    script.editSessionAnswers = {{12, VARIANT_FALSE}};
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create(script);
    // The sites stay in this vector after the loop, so the first control is still open while the
    // second one is created. Holding them by pointer keeps each site at a fixed address when the
    // vector grows.
    std::vector<std::unique_ptr<FrameControlSite>> sites;
    for (const ControlLibrary& library : kLibraries) {
        SCOPED_TRACE(library.file);
        ASSERT_EQ(RegisterServer(LibraryPath(library.file)), S_OK);
        auto& site = sites.emplace_back(std::make_unique<FrameControlSite>(frame));
        ASSERT_EQ(site->Open(library.name + L".UICtrl"), S_OK);
        EXPECT_FALSE(site->IsTestControl());
        // The library must refuse to unload from the moment its control exists, even before Init.
        EXPECT_EQ(CanUnloadNow(LibraryPath(library.file)), S_FALSE);

        EXPECT_EQ(site->Init(library.name, kFunctionCall, dtm->Dtm().Get()), VARIANT_TRUE);
        const HWND window = site->ControlWindow();
        ASSERT_TRUE(IsWindow(window));
        EXPECT_EQ(GetParent(window), site->HostWindow());
        RECT rect;
        GetWindowRect(window, &rect);
        const SIZE size = FrameControlSite::ControlDialogPixels();
        EXPECT_EQ(rect.right - rect.left, size.cx);
        EXPECT_EQ(rect.bottom - rect.top, size.cy);
        // The frame's resize of its host window reaches the control.
        site->Resize({size.cx / 2, size.cy / 2});
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.right - rect.left, size.cx / 2);
        EXPECT_EQ(rect.bottom - rect.top, size.cy / 2);
        EXPECT_EQ(site->Send(UM_PRINT_REQUEST), library.printAnswer);
    }
    // The lines come in the order in which the sites were opened. The library name passed to Init
    // as invoke id is the second field.
    EXPECT_EQ(dtm->CallsOf(L"RegisterActiveXControl"),
              (std::vector<std::wstring>{
                  L"RegisterActiveXControl ZelmarOnlineUI.UICtrl|ZelmarOnlineUI|control|-1",
                  L"RegisterActiveXControl ZelmarOfflineUI.UICtrl|ZelmarOfflineUI|control|-1"}));
    // Only the online control asks the DTM to print, with its own kind.
    EXPECT_EQ(dtm->CallsOf(L"SetItem"), (std::vector<std::wstring>{L"SetItem PrintRequest|22|3"}));
    // The DTM's notifications reach the controls on the frame's thread.
    EXPECT_EQ(dtm->Notify(120, Variant(L"7")), S_OK);

    // Closes the controls one at a time. In the first round the offline control is still open, yet
    // the online library must already be free to unload: each library counts its own objects.
    for (std::size_t i = 0; i < sites.size(); ++i) {
        SCOPED_TRACE(kLibraries[i].file);
        FrameControlSite& site = *sites[i];
        // Both handles are read before Close, because afterwards they are needed to prove that the
        // windows themselves are gone.
        const HWND window = site.ControlWindow();
        const HWND host = site.HostWindow();
        EXPECT_EQ(site.PrepareToRelease(), VARIANT_TRUE);
        site.Close();
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(IsWindow(host));
        EXPECT_EQ(CanUnloadNow(LibraryPath(kLibraries[i].file)), S_OK);
    }
    EXPECT_EQ(dtm->CallsOf(L"UnregisterActiveXControl"),
              (std::vector<std::wstring>{L"UnregisterActiveXControl ZelmarOnlineUI|-1",
                                         L"UnregisterActiveXControl ZelmarOfflineUI|-1"}));
    EXPECT_TRUE(dtm->RegisteredInvokeIds().empty());
}

TEST_F(ControlServer, TheFramesOpenRequestCreatesTheControlOfTheProgId) {
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame(transmitter);
    const std::wstring path = LibraryPath(kLibraries[0].file);
    ASSERT_EQ(RegisterServer(path), S_OK);
    frame.Container().SetControlProgId(L"ZelmarOnlineUI.UICtrl");
    ComPtr<IFdtActiveX> activeX;
    ASSERT_EQ(frame.GetContainer()->QueryInterface(IFdtActiveX::kIid, activeX.PutVoid()), S_OK);

    VARIANT_BOOL accepted = VARIANT_FALSE;
    ASSERT_EQ(activeX->OpenActiveXControlRequest(Bstr(L"TAG").Get(), Bstr(kFunctionCall).Get(), &accepted),
              S_OK);
    EXPECT_EQ(accepted, VARIANT_TRUE);
    EXPECT_EQ(frame.Container().OpenControls(), 1u);
    EXPECT_EQ(CanUnloadNow(path), S_FALSE);
    // The container's log belongs to the test control. That it is empty shows that the registered
    // control was opened and not the fallback.
    EXPECT_TRUE(frame.Container().Controls()->Calls().empty());

    // The container names its controls by a running number. The first is control-1, and the next
    // one opened is control-2 although the first has been closed by then.
    ASSERT_EQ(activeX->CloseActiveXControlRequest(Bstr(L"control-1").Get(), &accepted), S_OK);
    EXPECT_EQ(frame.Container().OpenControls(), 0u);
    EXPECT_EQ(CanUnloadNow(path), S_OK);

    // Nothing registered under the ProgID: the test control.
    frame.Container().SetControlProgId(L"Nobody.UICtrl");
    ASSERT_EQ(activeX->OpenActiveXControlRequest(Bstr(L"TAG").Get(), Bstr(kFunctionCall).Get(), &accepted),
              S_OK);
    EXPECT_EQ(frame.Container().OpenControls(), 1u);
    activeX->CloseActiveXControlRequest(Bstr(L"control-2").Get(), &accepted);
    EXPECT_TRUE(frame.Container().Controls()->WaitForReleased(1));
}

TEST_F(ControlServer, AnUnregisteredProgIdOpensTheTestControl) {
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame(transmitter);
    auto log = std::make_shared<fixtures::ControlLog>();
    // This site gets a log of its own, so what the fallback control was asked can be read after
    // the site is closed.
    FrameControlSite site(frame, log);
    ASSERT_EQ(site.Open(L"Nobody.UICtrl"), S_OK);
    EXPECT_TRUE(site.IsTestControl());
    EXPECT_EQ(site.Init(L"invoke", kFunctionCall, nullptr), VARIANT_TRUE);
    EXPECT_EQ(site.PrepareToRelease(), VARIANT_TRUE);
    site.Close();
    EXPECT_EQ(log->Calls().size(), 2u);
    EXPECT_TRUE(log->WaitForReleased(1));
}

// A control made on the frame's thread and fetched from the global interface
// table on another: each interface it hands a frame comes as a proxy.
TEST_F(ControlServer, EachInterfaceOfAControlReachesAnotherApartmentAsAProxy) {
    // The position in this table links the three lists below: own[i] and answers[i] both belong to
    // interfaces[i], so the two loops must run through it in the same order.
    const struct {
        const char* name;
        const IID& iid;
    } interfaces[] = {
        {"IOleObject", IidOf<IOleObject>()},
        {"IOleInPlaceObject", IidOf<IOleInPlaceObject>()},
        {"IOleWindow", IidOf<IOleWindow>()},
        {"ISupportErrorInfo", IID_ISupportErrorInfo},
        {"IDtmActiveXControl", IidOf<IDtmActiveXControl>()},
        {"IUpdateUI", IidOf<IUpdateUI>()},
        {"IDispatch", IID_IDispatch},
    };
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame(transmitter);
    for (const ControlLibrary& library : kLibraries) {
        SCOPED_TRACE(library.file);
        ASSERT_EQ(RegisterServer(LibraryPath(library.file)), S_OK);
        DWORD cookie = 0;
        // Plain addresses without a reference, kept for comparison and not to be called through;
        // the ComPtr that supplied each one has already let go of it.
        std::vector<const void*> own;
        // The control is created inside this call so that it belongs to the apartment of the
        // frame's thread. A failing ASSERT leaves just the lambda, and the code after it still
        // runs.
        frame.RunOnFrameThread([&] {
            CLSID clsid{};
            ASSERT_EQ(CLSIDFromProgID((library.name + L".UICtrl").c_str(), &clsid), S_OK);
            ComPtr<IUnknown> control;
            ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.PutVoid()),
                      S_OK);
            for (const auto& entry : interfaces) {
                ComPtr<IUnknown> answered;
                EXPECT_EQ(control->QueryInterface(entry.iid, answered.PutVoid()), S_OK) << entry.name;
                own.push_back(answered.Get());
            }
            // The local pointer ends with the lambda. From then on the reference held by the
            // global interface table keeps the control alive, until the cookie is revoked.
            EXPECT_EQ(
                GetGlobalInterfaceTable().RegisterInterfaceInGlobal(control.Get(), IID_IUnknown, &cookie),
                S_OK);
        });
        std::vector<std::string> answers;
        // This thread enters a single-threaded apartment of its own, so a pointer fetched by
        // cookie has to be marshaled across to it.
        std::thread other([&] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            {
                // The inner block ends the life of these pointers before CoUninitialize; releasing
                // a proxy after the apartment has been closed would be an error.
                ComPtr<IUnknown> control;
                EXPECT_EQ(
                    GetGlobalInterfaceTable().GetInterfaceFromGlobal(cookie, IID_IUnknown, control.PutVoid()),
                    S_OK);
                for (std::size_t at = 0; control && at < std::size(interfaces); ++at) {
                    ComPtr<IUnknown> crossed;
                    // Three outcomes are told apart: the query fails (refused), it returns the
                    // very address seen on the home thread (raw, so not marshaled), or it returns
                    // another address (proxy). Recording them as text lets one comparison report
                    // all the interfaces together.
                    const HRESULT hr = control->QueryInterface(interfaces[at].iid, crossed.PutVoid());
                    answers.push_back(std::string(interfaces[at].name) + (FAILED(hr) ? " refused"
                                                                          : crossed.Get() == own[at]
                                                                              ? " raw"
                                                                              : " proxy"));
                }
                // A call through one of them runs at home and answers as there.
                if (const auto errors = control.As<ISupportErrorInfo>()) {
                    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IidOf<IDtmActiveXControl>()), S_FALSE);
                }
            }
            CoUninitialize();
        });
        // The other thread fills answers without a lock, so it must have ended before the vector
        // is read.
        other.join();
        std::vector<std::string> expected;
        for (const auto& entry : interfaces)
            expected.push_back(std::string(entry.name) + " proxy");
        EXPECT_EQ(answers, expected);
        // Drops the table's reference on the thread where it was registered. It has to come after
        // the join, since the other thread still needs the cookie until then.
        frame.RunOnFrameThread([&] { GetGlobalInterfaceTable().RevokeInterfaceFromGlobal(cookie); });
    }
}

} // namespace
