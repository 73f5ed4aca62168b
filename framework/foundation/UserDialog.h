#pragma once
// CUserDialog: a message box shown by the frame application. It fills an FDT
// user-message document, hands it to the frame through the container
// services and reads back the button the user pressed. The DTM never opens a
// window of its own for these messages.
// Thread: any; each call builds its own document and blocks until the frame
// answers. Owner: whoever shows the message; the container services are not
// owned and must outlive the dialog object.
#include <cstdint>
#include <string>

class IContainerServices;

class CUserDialog {
public:
    // Message types, button sets and default buttons as the document names them.
    static constexpr std::int32_t kMessageQuestion = 2;
    static constexpr std::int32_t kMessageStop = 3;
    static constexpr std::int32_t kButtonsOk = 1;
    static constexpr std::int32_t kButtonsOkCancel = 2;
    static constexpr std::int32_t kDefaultOk = 3;
    static constexpr std::int32_t kDefaultCancel = 4;
    // Answers: the pressed button, 0 for none or a failed dialog.
    static constexpr std::int32_t kAnswerNone = 0;
    static constexpr std::int32_t kAnswerOk = 4;
    static constexpr std::int32_t kAnswerCancel = 5;

    explicit CUserDialog(IContainerServices* containerServices) : m_containerServices(containerServices) {}
    virtual ~CUserDialog() = default;

    // The pressed button's answer code; kAnswerNone when the frame gave no
    // readable answer or the message could not be shown. Never throws.
    std::int32_t ShowDialog(std::int32_t messageType, const std::wstring& title, const std::wstring& text,
                            std::int32_t buttons, std::int32_t defaultButton);
    // An information with the single button OK; the answer is not read. An
    // invalid message (526) or a loader failure reaches the caller.
    void ShowDialog(std::int32_t messageType, const std::wstring& title, const std::wstring& text);

private:
    IContainerServices* m_containerServices; // not owned; may be null
};
