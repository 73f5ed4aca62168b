#pragma once
// The document that goes with the DTM's user-documentation edit action: a
// function id and a documentation text.
// Thread: the caller's. Owner: the caller.
#include "platform/system/Types.h"

#include <string>

class CUserDocumentation {
public:
    void Set(LONG functionId, const std::wstring& text);
    std::wstring GetXML() const;

private:
    LONG m_functionId = 0;
    std::wstring m_text;
    bool m_set = false;
};
