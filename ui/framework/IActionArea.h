#pragma once
// The band of action buttons (close, OK, Cancel, Apply) of a control, with an
// optional caption or background picture.
// Thread: the control's window thread. Owner: the control shell.
#include "platform/windowing/Gdi.h"

#include <string>

class IActionArea {
public:
    enum class Alignment { Left, Right };

    virtual ~IActionArea() = default;
    virtual void EnableButton(UINT id, bool enable) = 0;
    virtual void EnableAllButtons(bool enable) = 0;
    // False when a button with the id exists.
    virtual bool AddButton(UINT id, const std::wstring& text, Alignment alignment) = 0;
    virtual bool RemoveButton(UINT id) = 0;
    virtual bool SetBackgroundImage(const std::wstring& path) = 0;
    virtual bool SetCaption(const std::wstring& text, const LOGFONT& font, COLORREF colour) = 0;
    virtual void RemoveAllButtons() = 0;
    virtual bool SetButtonText(const std::wstring& text, UINT id) = 0;
};
