#pragma once
// Holds an "events blocked" flag for as long as it lives: a control's, so
// that what a ControlData update writes into the windows never counts as
// input, or an edit model's while it builds its views anew.
// The flag goes back to what it was, also when the update ends by an error.
// Thread: the control's window thread. Owner: the stack frame of the update.
class CBlockEvents {
public:
    explicit CBlockEvents(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~CBlockEvents() { m_flag = m_previous; }
    CBlockEvents(const CBlockEvents&) = delete;
    CBlockEvents& operator=(const CBlockEvents&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};
