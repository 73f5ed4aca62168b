#pragma once
// What the control tests share: a generic view in a frame, a recording
// controller with numbered texts ("T<id>"), the shared icons, layout
// elements from text, controls built by the factory and the tooltip text a
// window has in its view.
#include "platform/windowing/WindowTesting.h"
#include "platform/xml/XmlDocument.h"
#include "ui/controls/FdtControlFactory.h"
#include "ui/framework/ApplicationViewBase.h"
#include "ui/framework/EditModelBase.h"
#include "ui/framework/UIEvents.h"
#include "ui/framework/FrameTesting.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/RecordingDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ControlTest : public ::testing::Test {
protected:
    ControlTest() {
        controller.SetTextResource(&texts);
        view.Create(frame.Hwnd());
        view.SetViewId(3);
        view.SetController(&controller);
    }

    // The first element below the document's root element, kept alive with its document.
    XmlNode Element(const std::wstring& xml) {
        m_document = CGlobalUtilities::LoadXMLDocument(xml);
        EXPECT_TRUE(m_document) << xml;
        return m_document->DocumentElement().SelectSingleNode(L"*");
    }

    // The control the factory builds for the first element of a generic view,
    // with the view's id as a layout gives it; null when it builds none.
    std::unique_ptr<IFdtControl> Create(const std::wstring& elements) {
        std::wstring area = L"<GenericView>" + elements + L"</GenericView>";
        if (iconTooltips)
            area = L"<ApplicationArea enableIconTooltip='1'>" + area + L"</ApplicationArea>";
        const XmlNode node = Element(L"<UILayoutDescription>" + area + L"</UILayoutDescription>");
        auto control = CFdtControlFactory::GetInstance().CreateControl(node.SelectSingleNode(L"//GenericView/node()"),
                                                                       &view, &controller);
        if (control)
            control->SetViewId(3);
        return control;
    }

    // The view's tooltip text for the window; nullopt when it has no tool.
    std::optional<std::wstring> ToolText(HWND window) {
        const HWND tip = view.GetToolTipWindow();
        const int before = static_cast<int>(::SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0));
        wchar_t buffer[200] = L"\x1";
        TOOLINFOW tool;
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = ::GetParent(window);
        tool.uId = reinterpret_cast<UINT_PTR>(window);
        tool.lpszText = buffer;
        ::SendMessage(tip, TTM_GETTEXTW, 200, reinterpret_cast<LPARAM>(&tool));
        if (before == 0 || buffer[0] == L'\x1')
            return std::nullopt;
        return std::wstring(buffer);
    }

    bool iconTooltips = false; // the layout's application area enables icon tooltips
    SharedIconsScope icons;
    TestFrame frame{600, 400};
    NumberedTexts texts;
    doubles::RecordingController controller;
    CGenericApplicationView view;

private:
    std::optional<XmlDocument> m_document;
};

// An edit model that writes down every control event it is given, one
// line each, and can answer one with an error or run work inside it.
class EventLog : public CEditModelBase {
public:
    bool OnTextDataSet(CTextDataSetEvent* event) override {
        return Note(*event, L"text " + event->GetTag() + L" " + event->GetNewText() +
                                (event->IsValid() ? L"" : L" invalid"));
    }

    bool OnCommand(CCommandEvent* event) override {
        return Note(*event, L"command " + std::to_wstring(event->GetType()) + L" " + event->GetTag());
    }

    bool OnComboBoxSet(CComboBoxSetEvent* event) override {
        const CChoice choice = event->GetChoice();
        return Note(*event, L"combo " + std::to_wstring(event->GetType()) + L" " + event->GetTag() + L" " +
                                std::to_wstring(event->GetSelectedIndex()) + L" " + choice.GetCaption() + L"/" +
                                choice.GetTag());
    }

    bool OnGenericSet(CGenericSetEvent* event) override {
        return Note(*event, L"generic " + std::to_wstring(event->GetType()) + L" " + event->GetTag() + L" " +
                                event->GetValue() + (event->IsValid() ? L"" : L" invalid"));
    }
    bool OnAction(CActionEvent* event) override {
        return Note(*event, L"action " + std::to_wstring(event->GetActionId()));
    }

    bool OnBitEnumSet(CBitEnumSetEvent* event) override {
        return Note(*event, L"bits " + std::to_wstring(event->GetType()) + L" " + event->GetTag() + L" " +
                                std::to_wstring(event->GetValue()) + (event->IsValid() ? L"" : L" invalid"));
    }

    bool OnOptionSet(COptionSetEvent* event) override {
        return Note(*event, L"option " + std::to_wstring(event->GetType()) + L" " + event->GetTag() + L" " +
                                event->GetChoice().GetTag());
    }

    std::vector<std::wstring> lines;
    std::wstring errorAnswer;      // not empty: every event is answered with it
    std::function<void()> during;  // runs inside each event

private:
    bool Note(CUIEventBase& event, std::wstring line) {
        lines.push_back(std::move(line));
        if (!errorAnswer.empty())
            event.SetErrorMessage(errorAnswer);
        if (during)
            during();
        return true;
    }
};
