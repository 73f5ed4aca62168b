#pragma once
// Where a control's shown texts come from: language keys looked up in the
// DTM's language table, and the framework's numbered texts.
// Thread: the control's window thread. Owner: the control shell.
#include "platform/system/Types.h"

#include <string>

class ITextResource {
public:
    virtual ~ITextResource() = default;
    // "##" followed by the key when there is no text.
    virtual std::wstring GetText(const std::wstring& key) = 0;
    virtual std::wstring GetText(LONG id) = 0;
};
