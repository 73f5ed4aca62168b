#pragma once
// The objects registered with a process-wide factory by the controls that
// own them: the latest registration counts, and the registration ends with
// its handle, so that a factory never calls an object whose owner has gone
// (the one registered before it counts again).
// Thread: the controls' window threads; `m_lock` guards the list, so that
// controls of one library on two threads register safely. Owner: the
// factory holds the list; the registered objects are not owned.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

template <class T> class CRegistrations {
public:
    // Ends its registration when it goes; movable, not copyable.
    class Handle {
    public:
        Handle() = default;
        Handle(CRegistrations* owner, std::uint64_t id) : m_owner(owner), m_id(id) {}
        Handle(Handle&& other) noexcept : m_owner(std::exchange(other.m_owner, nullptr)), m_id(other.m_id) {}
        Handle& operator=(Handle&& other) noexcept {
            if (this != &other) {
                Reset();
                m_owner = std::exchange(other.m_owner, nullptr);
                m_id = other.m_id;
            }
            return *this;
        }
        ~Handle() { Reset(); }
        void Reset() {
            if (m_owner)
                std::exchange(m_owner, nullptr)->Remove(m_id);
        }

    private:
        CRegistrations* m_owner = nullptr;
        std::uint64_t m_id = 0;
    };

    // A null object registers nothing and keeps the current one.
    [[nodiscard]] Handle Add(T* object) {
        if (!object)
            return {};
        std::lock_guard guard(m_lock);
        m_entries.emplace_back(++m_lastId, object);
        return Handle(this, m_lastId);
    }
    T* Current() const {
        std::lock_guard guard(m_lock);
        return m_entries.empty() ? nullptr : m_entries.back().second;
    }

private:
    void Remove(std::uint64_t id) {
        std::lock_guard guard(m_lock);
        std::erase_if(m_entries, [id](const auto& entry) { return entry.first == id; });
    }

    mutable std::mutex m_lock;
    std::vector<std::pair<std::uint64_t, T*>> m_entries; // guarded by m_lock
    std::uint64_t m_lastId = 0;                          // guarded by m_lock
};
