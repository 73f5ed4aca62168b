#pragma once
// Lock rules the compiler checks: clang's thread-safety analysis reads these
// attributes (the build passes -Wthread-safety); other compilers ignore them.
#if defined(__clang__)
#define ZELMAR_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define ZELMAR_THREAD_ATTRIBUTE(x)
#endif

// A type whose objects are locks.
#define ZELMAR_CAPABILITY(name) ZELMAR_THREAD_ATTRIBUTE(capability(name))
// A type that holds a lock for its lifetime.
#define ZELMAR_SCOPED_CAPABILITY ZELMAR_THREAD_ATTRIBUTE(scoped_lockable)
// A member read or written only while the lock is held.
#define ZELMAR_GUARDED_BY(lock) ZELMAR_THREAD_ATTRIBUTE(guarded_by(lock))
// A pointer member whose target is read or written only while the lock is held.
#define ZELMAR_PT_GUARDED_BY(lock) ZELMAR_THREAD_ATTRIBUTE(pt_guarded_by(lock))
// A function the caller must call with the lock held.
#define ZELMAR_REQUIRES(...) ZELMAR_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
// A function the caller must call without the lock (it takes the lock itself).
#define ZELMAR_EXCLUDES(...) ZELMAR_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ZELMAR_ACQUIRE(...) ZELMAR_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define ZELMAR_RELEASE(...) ZELMAR_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define ZELMAR_TRY_ACQUIRE(...) ZELMAR_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define ZELMAR_RETURN_CAPABILITY(lock) ZELMAR_THREAD_ATTRIBUTE(lock_returned(lock))
// For the few functions whose locking the analysis cannot follow; say why.
#define ZELMAR_NO_THREAD_SAFETY_ANALYSIS ZELMAR_THREAD_ATTRIBUTE(no_thread_safety_analysis)
