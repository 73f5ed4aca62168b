#pragma once
// CKeyText: a text key a parameter keeps (label, help, unit): a copy of its
// own, or a reference to a key of a table built once per process, which the
// parameters of every data set then share without copying it.
// Thread: that of its owner. Owner: the parameter that holds it.
#include <string>
#include <utility>

class CKeyText {
public:
    const std::wstring& Get() const { return m_shared != nullptr ? *m_shared : m_own; }
    void Set(std::wstring key) {
        m_own = std::move(key);
        m_shared = nullptr;
    }
    // The key must live as long as the holder: a process-wide table's does.
    void Share(const std::wstring& key) {
        m_own = std::wstring();
        m_shared = &key;
    }

private:
    std::wstring m_own;
    const std::wstring* m_shared = nullptr; // not owned
};
