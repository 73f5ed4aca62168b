#pragma once
// CopyOnWrite<T>: a value its holders may share read-only; a holder's first
// change copies it, so no holder ever sees another's changes.
// Thread: the holder's; a shared value never changes, so holders on other
// threads read it freely. Owner: the holder; the value is reference-counted.
#include <memory>
#include <utility>

template <class T> class CopyOnWrite {
public:
    using Shared = std::shared_ptr<const T>;

    // Starts with one empty value that every holder of the type shares.
    CopyOnWrite() : m_value(Empty()) {}

    const T& operator*() const { return *m_value; }
    const T* operator->() const { return m_value.get(); }

    // Takes another holder's value in place of its own (an empty one for null).
    void Share(Shared value) {
        m_value = value ? std::move(value) : Empty();
        m_own = nullptr;
    }
    // The value, to share from now on: the next change copies it first.
    Shared GetShared() {
        m_own = nullptr;
        return m_value;
    }
    // Its own value, copied from a shared one first.
    T& Writable() {
        if (m_own == nullptr) {
            auto own = std::make_shared<T>(*m_value);
            m_own = own.get();
            m_value = std::move(own);
        }
        return *m_own;
    }

private:
    static const Shared& Empty() {
        static const Shared empty = std::make_shared<const T>();
        return empty;
    }

    Shared m_value;
    // m_value while this holder owns it alone; null while it may be shared.
    T* m_own = nullptr;
};
