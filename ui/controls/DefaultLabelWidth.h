#pragma once
// The label width the row controls take when they are constructed: 160
// pixels, changed only while the parser builds a view whose labels are sized
// to the widest one, and always put back by the guard that changed it.
// Thread: the controls' window thread.
class CDefaultLabelWidth {
public:
    static constexpr int kInitial = 160;
    static int Get();

    // Sets the width for its lifetime; the previous width comes back at the
    // end, also when the scope ends by an exception.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        void Set(int width);

    private:
        int m_previous;
    };
};
