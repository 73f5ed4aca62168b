#pragma once
// The process clipboard: one text, shared by every thread.
// Thread: any; guarded by its own lock.
#include <optional>
#include <string>

void SetClipboardText(const std::wstring& text);
// Nothing when the clipboard is empty.
std::optional<std::wstring> GetClipboardText();
