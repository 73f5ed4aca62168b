#pragma once
// The C locale for number text, whatever locale the process runs in: "." as
// the decimal separator and no grouping.
#include <locale.h>

// The process-wide C locale object; created once, never freed.
locale_t CLocale();

// Makes the C locale current for this thread for the scope of the guard, so
// that printf-style formatting writes "." whatever the global locale is.
class CLocaleScope {
public:
    CLocaleScope() : m_previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};
