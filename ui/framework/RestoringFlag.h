#pragma once
// Scope guard for a caller-owned flag: up while the guard lives. The flag's
// previous value comes back at the end, so a nested guard (an event raised
// while another is handled) leaves the outer one's flag up.
// Thread: the flag owner's. Owner: the scope that declares it.
class CRestoringFlag {
public:
    explicit CRestoringFlag(bool* flag) : m_flag(flag), m_previous(*flag) { *m_flag = true; }
    CRestoringFlag(const CRestoringFlag&) = delete;
    CRestoringFlag& operator=(const CRestoringFlag&) = delete;
    virtual ~CRestoringFlag() { *m_flag = m_previous; }

    bool Get() const { return *m_flag; }

private:
    bool* m_flag;
    bool m_previous;
};
