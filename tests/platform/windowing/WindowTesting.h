#pragma once
// Shared pieces of the window-layer tests: a window class whose procedure
// records the messages it sees, and a top-level window to put children in.
#include "platform/windowing/WindowApi.h"

#include <algorithm>
#include <string>
#include <vector>

struct LoggedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The messages the logging class's windows saw, in order (this thread).
inline std::vector<LoggedMessage>& MessageLog() {
    thread_local std::vector<LoggedMessage> log;
    return log;
}

inline LRESULT LoggingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageLog().push_back({hwnd, message, wParam, lParam});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

inline constexpr const wchar_t* kLoggingClass = L"TestLoggingWindow";

inline void RegisterLoggingClass() {
    WNDCLASSEX windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &LoggingProcedure;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(std::intptr_t{5 + 1}); // the window colour
    windowClass.lpszClassName = kLoggingClass;
    RegisterClassEx(&windowClass); // the second registration fails harmlessly
}

// Messages of one window, only those of the given numbers.
inline std::vector<UINT> MessagesOf(HWND hwnd, std::initializer_list<UINT> wanted) {
    std::vector<UINT> seen;
    for (const auto& logged : MessageLog()) {
        if (logged.hwnd == hwnd && std::find(wanted.begin(), wanted.end(), logged.message) != wanted.end())
            seen.push_back(logged.message);
    }
    return seen;
}

// A visible top-level window of the logging class; destroyed with the object.
class TestFrame {
public:
    explicit TestFrame(int width = 400, int height = 300) {
        RegisterLoggingClass();
        m_hwnd = CreateWindowEx(0, kLoggingClass, L"Frame", WS_POPUP | WS_VISIBLE, 100, 50, width, height,
                                nullptr, nullptr, nullptr, nullptr);
    }
    ~TestFrame() {
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
    }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    HWND Hwnd() const { return m_hwnd; }
    HWND Child(const wchar_t* className, DWORD style, RECT rect, UINT_PTR id, const wchar_t* text = L"",
               DWORD exStyle = 0) const {
        return CreateWindowEx(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, m_hwnd, MenuFromId(id), nullptr,
                              nullptr);
    }

private:
    HWND m_hwnd = nullptr;
};
