#pragma once
// The offline control library as a frame uses it with this DTM (see
// ControlOnCore.h): it edits the stored data set, applied on OK.
#include "ControlOnCore.h"
#include "DeviceModel/ParameterTestDoubles.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/xml/XmlDocument.h"

#include <atomic>

namespace test {

class OfflineControlOnCore : public test::ControlOnCore {
protected:
    OfflineControlOnCore() : ControlOnCore("libZelmarOfflineUI.so", L"ZelmarOfflineUI.UICtrl") {}

    void Open() {
        ControlOnCore::Open(L"2", L"offline-1");
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    }
    std::int32_t IdOf(const wchar_t* name) {
        return Model()->GetCommonServices()->GetLookupService()->GetIDForName(name);
    }
    // The frame opens the function's control anew, in place of the one it released.
    void Reopen() {
        m_site = Host(L"2", L"offline-1", m_progId);
        ASSERT_NE(m_site, nullptr);
        m_control = m_site->ControlWindow();
        ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    }
    // The frame opens the offline function a second time; the test types into it from now on.
    std::unique_ptr<fixtures::FrameControlSite> OpenSecondWindow() {
        std::unique_ptr<fixtures::FrameControlSite> second = Host(L"2", L"offline-2", m_progId);
        EXPECT_NE(second, nullptr);
        if (!second)
            return second;
        m_control = second->ControlWindow();
        EXPECT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
        return second;
    }
    void Press(const std::wstring& label) {
        const HWND button = Button(label);
        ASSERT_NE(button, nullptr) << WideToUtf8(label) << Dump();
        OnFrame([&] {
            input::Click(button);
            RunUntilIdle();
        });
    }
    // The user answers the control's question about unapplied changes with the button.
    void AnswerDiscardQuestion(const std::wstring& button) {
        m_frame->Container().ScriptAnswerTo(
            L"UserDialog", GetLanguageText(L"OFFLINEUI_ASK_USER_CLOSE_UI"), S_OK,
            L"<FDT><UserMessageAnswer resultMessage='" + button + L"'/></FDT>");
    }
    // The messages and questions of the frame's user that hold the text of the key.
    std::size_t UserDialogsWith(const wchar_t* key) {
        const std::wstring text = GetLanguageText(key);
        return static_cast<std::size_t>(std::ranges::count_if(
            m_frame->Container().Calls(L"UserDialog"), [&](const fixtures::ContainerCall& call) {
                return call.second.find(text) != std::wstring::npos;
            }));
    }
    // The damping as the shown view has it, with nothing pending: the value
    // of the data set, no mark of a modification and Apply disabled.
    void ExpectStoredDampingShown(const wchar_t* shown) {
        ExpectStoredShown(L"Signal Condition", L"Pressure damping value", shown);
    }
    // The same for the field beside the label on the navigation entry.
    void ExpectStoredShown(const wchar_t* entry, const wchar_t* label, const std::wstring& shown) {
        Navigate(entry);
        const HWND field = EditOf(label);
        ASSERT_NE(field, nullptr) << Dump();
        Settle();
        EXPECT_EQ(TextOf(field), shown);
        EXPECT_EQ(IconTipOf(field).find(GetLanguageText(L"UI_TEXT_30")), std::wstring::npos)
            << WideToUtf8(IconTipOf(field));
        EXPECT_FALSE(Enabled(Button(L"Apply")));
    }
    // The settings the DTM is installed with, in place of the test's.
    void UseInstalledSettings() {
        std::filesystem::copy_file(std::filesystem::path(ZELMAR_SOURCE_DIR) / "install/XML/DTMSettings.xml",
                                   m_install.Path() / "XML/DTMSettings.xml",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The frame's upload request, and its cancel, by invoke id.
    std::wstring AskForUpload(const std::wstring& invokeId) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(Bstr(invokeId).Get(),
                                                                               Bstr(L"").Get(), result);
        });
    }
    std::wstring CancelAction(const std::wstring& invokeId) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->CancelAction(Bstr(invokeId).Get(), result);
        });
    }
    std::wstring AskForDownload(const std::wstring& invokeId) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->DownloadRequest(Bstr(invokeId).Get(),
                                                                                 Bstr(L"").Get(), result);
        });
    }
    // How many uploads the frame heard the end of.
    std::ptrdiff_t UploadsFinished() {
        return std::ranges::count(m_frame->Events(), std::wstring(L"OnUploadFinished"),
                                  &fixtures::FrameEvent::method);
    }
    std::ptrdiff_t DownloadsFinished() {
        return std::ranges::count(m_frame->Events(), std::wstring(L"OnDownloadFinished"),
                                  &fixtures::FrameEvent::method);
    }
    // Whether the field takes what the user types: enabled and not read-only.
    bool TakesEntries(HWND field) {
        bool takes = false;
        OnFrame([&] {
            takes = ::IsWindowEnabled(field) && (::GetWindowLongPtr(field, GWL_STYLE) & ES_READONLY) == 0;
        });
        return takes;
    }
    bool WaitUntilApplyIsEnabled() {
        const HWND apply = Button(L"Apply");
        return apply && WaitUntil([&] { return ::IsWindowEnabled(apply); });
    }
    // The damping typed into the shown window, taken as pending there.
    void TypeDamping(const wchar_t* value) {
        Navigate(L"Signal Condition");
        Type(EditOf(L"Pressure damping value"), value);
        ASSERT_TRUE(WaitUntilApplyIsEnabled());
    }
    // A third window, driven by the test through the DTM's interfaces: its
    // device methods hold the worker while the other windows stay free. Each method's start page it holds
    // while holds are asked for; every other page it answers with OK.
    fixtures::ScriptedUserInterface& ThirdWindow() {
        if (m_third)
            return *m_third;
        m_third = &UserInterface(kThirdProgId);
        EXPECT_EQ(FromInterface([&] { return m_third->Register(L"third-1", VARIANT_FALSE); }), L"TRUE");
        const std::wstring start = GetLanguageText(L"METHOD_START_SCREEN_NOTE");
        m_third->AnswerPagesWith([this, start](const std::wstring& page) {
            if (page.find(start) != std::wstring::npos && m_holds > 0) {
                --m_holds;
                return std::wstring();
            }
            return std::wstring(L"click ok");
        });
        return *m_third;
    }
    // The third window's method waits on its start page, holding the worker.
    void HoldTheWorkerFromTheThirdWindow(const wchar_t* method = L"leave_trim_mode") {
        fixtures::ScriptedUserInterface& third = ThirdWindow();
        const std::size_t pages = Notifications(kThirdProgId, 5000, 5000).size();
        ++m_holds;
        ASSERT_EQ(FromInterface([&] { return third.CallMethod(method); }), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return Notifications(kThirdProgId, 5000, 5000).size() > pages; }));
        Settle();
    }
    // The page the third window holds is answered: the worker goes on.
    void AnswerTheThirdWindowsPage() {
        EXPECT_EQ(FromInterface([&] { return ThirdWindow().AnswerWaitingPage(L"click ok"); }), L"TRUE");
    }
    // The third window unregisters and lets go of the DTM, as a closed control does.
    void CloseTheThirdWindow() {
        if (!m_third)
            return;
        EXPECT_EQ(FromInterface([&] { return m_third->Unregister(L"third-1", VARIANT_FALSE); }), L"TRUE");
        OnFrame([&] { m_interfaces.clear(); });
        m_third = nullptr;
    }

    // Counted by the evaluation entry the test adds; it outlives the DTM.
    int m_evaluated = 0;
    static constexpr const wchar_t* kThirdProgId = L"Test.ThirdWindow";
    fixtures::ScriptedUserInterface* m_third = nullptr;
    // The start pages the third window is still to hold.
    std::atomic<int> m_holds{0};
};

} // namespace test
