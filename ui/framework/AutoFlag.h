#pragma once
// Scope guard for a caller-owned flag: up while the guard lives. The flag's
// previous value comes back at the end, so a nested guard (an event raised
// while another is handled) leaves the outer one's flag up.
// Thread: the flag owner's. Owner: the scope that declares it.
class CAutoFlag {
public:
    explicit CAutoFlag(bool* flag) : m_flag(flag), m_previous(*flag) { *m_flag = true; }
    CAutoFlag(const CAutoFlag&) = delete;
    CAutoFlag& operator=(const CAutoFlag&) = delete;
    virtual ~CAutoFlag() { *m_flag = m_previous; }

    bool Get() const { return *m_flag; }

private:
    bool* m_flag;
    bool m_previous;
};
