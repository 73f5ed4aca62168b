#pragma once
// IParameterAction: the device methods to run around edits, reads and writes
// of a parameter (method id 0: none). One executor serves both edit actions.
#include <cstdint>

class IOperations;

class IParameterAction {
public:
    virtual ~IParameterAction() = default;
    virtual void SetPreEditAction(std::int32_t methodId, IOperations* executor) = 0;
    virtual std::int32_t GetPreEditAction() const = 0;
    virtual void SetPostEditAction(std::int32_t methodId, IOperations* executor) = 0;
    virtual std::int32_t GetPostEditAction() const = 0;
    virtual void SetPreReadAction(std::int32_t methodId) = 0;
    virtual std::int32_t GetPreReadAction() const = 0;
    virtual void SetPreWriteAction(std::int32_t methodId) = 0;
    virtual std::int32_t GetPreWriteAction() const = 0;
    virtual void SetPostReadAction(std::int32_t methodId) = 0;
    virtual std::int32_t GetPostReadAction() const = 0;
    virtual void SetPostWriteAction(std::int32_t methodId) = 0;
    virtual std::int32_t GetPostWriteAction() const = 0;
};
