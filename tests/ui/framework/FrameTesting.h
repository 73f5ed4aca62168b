#pragma once
// Shared pieces of the frame tests: a text source that answers every text id
// as "T<id>", a top-level parent that reflects its children's notifications
// back to them (as the control shell does), and a scope that holds the
// shared icons.
#include "platform/windowing/MessageMap.h"
#include "platform/windowing/WindowObject.h"
#include "ui/framework/ITextResource.h"
#include "ui/framework/SharedIcons.h"

#include <string>

class NumberedTexts : public ITextResource {
public:
    std::wstring GetText(const std::wstring& key) override { return L"##" + key; }
    std::wstring GetText(LONG id) override { return L"T" + std::to_wstring(id); }
};

class ReflectingParent : public WindowObject {
public:
    explicit ReflectingParent(int width = 660, int height = 520) {
        Create(nullptr, {0, 0, width, height}, L"", WS_POPUP | WS_VISIBLE);
    }
    ~ReflectingParent() override { DestroyWindow(); }

    void ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override {
        handled = ReflectNotifications(m_hWnd, message, wParam, lParam, result);
    }
};

class SharedIconsScope {
public:
    SharedIconsScope() { CSharedIcons::LoadIcons(); }
    ~SharedIconsScope() { CSharedIcons::ReleaseIcons(); }
    SharedIconsScope(const SharedIconsScope&) = delete;
    SharedIconsScope& operator=(const SharedIconsScope&) = delete;
};

#include "ui/framework/IUIEditModel.h"
#include "ui/framework/UIEvents.h"

// A method's page of one OK button, as the DTM sends it.
inline constexpr const wchar_t* kOkMethodPage =
    L"<MethodPage><UILayoutDescription><ApplicationArea><GenericView layoutManager='SingleColumnLayout' "
    L"viewId='1'><FdtButtonControl controlId='3' label='OK' tag='ok'/></GenericView></ApplicationArea>"
    L"</UILayoutDescription><Response clicked='ok'/></MethodPage>";

#include <vector>

// An edit model that records the action events it is given: id and check state.
class ActionRecorder : public IUIEditModel {
public:
    struct Action {
        LONG id;
        LONG checkState;
        bool operator==(const Action&) const = default;
    };

    void Initialize(IUIController*, ITextResource*, IDtm*, const std::wstring&,
                    const std::wstring&) override {}
    void Start() override {}
    void Stop() override {}
    bool HandleEvent(CUIEventBase* event) override {
        if (event->GetType() == eAction) {
            auto* action = static_cast<CActionEvent*>(event);
            actions.push_back({action->GetActionId(), action->GetCheckState()});
        }
        return true;
    }
    void ShowHelp(ULONG, LONG) override {}
    void SetFunctionCall(const std::wstring&) override {}
    void SetUserLevel(const std::wstring&) override {}
    bool IsEditable() override { return true; }
    bool AcceptsInput(LONG) override { return true; }
    bool CanClose() override { return true; }
    void OnViewStateChanged(ULONG) override {}
    void OnLayoutLoaded() override {}
    void UpdateUI(LONG, const std::wstring&) override {}

    std::vector<Action> actions;
};
