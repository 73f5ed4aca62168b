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
