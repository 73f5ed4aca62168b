#pragma once
// Apartments: a thread that initialises the runtime apartment-threaded becomes
// a single-threaded apartment (STA) whose objects are called only on it; calls
// from other threads travel to it and wait. A multithreaded initialisation
// joins the free-threaded world, where objects are called directly.
#include "platform/com/Unknown.h"

#include <functional>
#include <memory>

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// S_OK the first time, S_FALSE when already initialised the same way (counted
// too), RPC_E_CHANGED_MODE for the other mode (not counted).
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
// Counts down; the last call leaves the apartment: calls still queued for it
// fail with RPC_E_DISCONNECTED and later ones too.
void CoUninitialize();

// A single-threaded apartment as seen from any thread. Its owner thread runs
// the calls made into it whenever it reads its message queue, waits with a
// message-aware wait, or itself waits for a call it made into another
// apartment; plain waits do not serve calls.
// Thread: any. Owner: shared by the thread's runtime state and by every
// proxy and global-interface-table entry of its objects.
class Apartment {
public:
    explicit Apartment(DWORD threadId) : m_threadId(threadId) {}
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    bool IsCurrent() const;
    bool IsConnected() const;

    // Runs `call` on the owner thread and returns its result; on the owner
    // thread itself it runs at once. RPC_E_DISCONNECTED when the apartment is
    // gone or goes before the call ran. An exception thrown by the call becomes
    // its HRESULT (ComError) or E_FAIL. Error information that the call set on
    // the owner thread becomes the caller's, as if the call had run here.
    HRESULT Invoke(const std::function<HRESULT()>& call) const;
    // Releases one reference on the owner thread without waiting (here when
    // this is the owner thread or the apartment is gone).
    void Release(IUnknown* object) const;

    // The owner thread leaves the apartment for good.
    void Disconnect();

private:
    const DWORD m_threadId;
    bool m_connected = true; // kernel lock
};

using ApartmentRef = std::shared_ptr<const Apartment>;

// Whether the calling thread is now running, on its own stack, work that
// thread `callerId` handed it and still waits for (a call into its apartment
// or a message sent to one of its windows), directly or through threads
// that run such work of `callerId` and wait for this one. Such a caller
// cannot go on before that work returns; work it has merely queued does not count.
bool IsServingCallFrom(DWORD callerId);

// The calling thread's single-threaded apartment; null outside one.
ApartmentRef CurrentApartment();
