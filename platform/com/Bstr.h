#pragma once
// BSTR: a length-prefixed wide string allocated by the runtime. A null BSTR
// and an empty one are distinct; embedded U+0000 characters are kept.
#include "platform/com/HResult.h"

#include <string>
#include <string_view>
#include <utility>

using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// Owning BSTR; can be null.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text);
    explicit Bstr(const wchar_t* text) : m_text(SysAllocString(text)) {}
    Bstr(const Bstr& other) : m_text(other.Copy()) {}
    Bstr(Bstr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr& operator=(Bstr other) noexcept {
        std::swap(m_text, other.m_text);
        return *this;
    }

    // Takes ownership of a BSTR the caller owns.
    static Bstr Adopt(BSTR text) {
        Bstr b;
        b.m_text = text;
        return b;
    }

    BSTR Get() const { return m_text; }
    bool IsNull() const { return m_text == nullptr; }
    UINT Length() const { return SysStringLen(m_text); }
    // The text with every character, embedded U+0000 included; empty for null.
    std::wstring Str() const { return m_text ? std::wstring(m_text, Length()) : std::wstring(); }
    std::wstring_view View() const {
        return m_text ? std::wstring_view(m_text, Length()) : std::wstring_view();
    }

    // Frees the current text and returns the slot for an out parameter.
    BSTR* Put() {
        Reset();
        return &m_text;
    }
    BSTR Detach() { return std::exchange(m_text, nullptr); }
    BSTR Copy() const { return m_text ? SysAllocStringLen(m_text, Length()) : nullptr; }
    void Reset() { SysFreeString(std::exchange(m_text, nullptr)); }

    friend bool operator==(const Bstr& a, const Bstr& b) {
        return a.IsNull() == b.IsNull() && a.View() == b.View();
    }

private:
    BSTR m_text = nullptr;
};
