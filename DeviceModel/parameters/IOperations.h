#pragma once
// IOperations: the device model's method runner. Runs one device method at a
// time; a second call while one runs is refused and logged by the runner.
// Thread: the caller's. Owner: the device model.
#include <cstdint>
#include <string>

class IOperations {
public:
    virtual ~IOperations() = default;
    virtual bool CallMethod(std::int32_t methodId, const std::wstring& controlName) = 0;
};
