#pragma once
// A communication service that does nothing: test doubles derive from it and
// override only what their test watches. Thread: the test's.
#include <cstdint>
#include <vector>

#include "DeviceModel/commands/ICommunication.h"

namespace test {

class IdleCommunication : public ICommunication {
public:
    void ReadParameter(std::int32_t) override {}
    void WriteParameter(std::int32_t, bool) override {}
    void HandleCommunicationRequest(const CommunicationRequest*) override {}
    ICommunicationOptimizer* GetCommunicationOptimizer() override { return nullptr; }
    void SetBaseLibraryInterfaces(CBaseLibraryInterfaces*) override {}
    void SetOperations(IOperations*) override {}
    bool ReadBack(std::int32_t) override { return false; }
    std::vector<std::int32_t> OtherReadableValuesOfWrite(std::int32_t) override { return {}; }
    bool IsWrittenToDevice(std::int32_t) override { return true; }
    Failure ReadValuesOfWrite(std::int32_t, const std::vector<std::int32_t>&) override { return {}; }
    void BeginWork(EditStamp) override {}
    void EndWork() override {}
};

} // namespace test
