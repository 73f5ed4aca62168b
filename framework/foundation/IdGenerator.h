#pragma once
#include <cstdint>
#include <string>

// CIdGenerator: the process-wide source of running ids (never 0) and of new
// GUID texts.
// Thread: any; the counter is atomic. Owner: none, static operations only.
class CIdGenerator {
public:
    virtual ~CIdGenerator() = default;

    // The next running id: 2 first after loading, then 3, ...; after
    // 0xFFFFFFFF it starts again at 1 with a warning in the log.
    static std::uint32_t GetId();
    // A new GUID as 36 lower-case characters without braces.
    static std::wstring GetGuidString();

    // Puts the counter where a test needs it; the next id is value + 1.
    static void SetCounterForTesting(std::uint32_t value);
};
