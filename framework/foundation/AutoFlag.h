#pragma once
// CAutoFlag: sets a flag for the lifetime of a scope and clears it at the end,
// however the scope is left. It does not remember the earlier value, so an
// inner guard on the same flag clears it for the outer one too.
// Thread: that of the flag's owner; the guard adds no synchronisation.
// Owner: the scope; the flag belongs to the object it marks.
class CAutoFlag {
public:
    explicit CAutoFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    virtual ~CAutoFlag() { m_flag = false; }
    CAutoFlag(const CAutoFlag&) = delete;
    CAutoFlag& operator=(const CAutoFlag&) = delete;

private:
    bool& m_flag;
};
