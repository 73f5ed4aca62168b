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
    bool IsWrittenToDevice(std::int32_t) override { return true; }
    void BeginWork(EditStamp) override {}
    void EndWork() override {}
};

} // namespace test
