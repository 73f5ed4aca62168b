#pragma once
// The data-service test model filled with this transmitter's description:
// both data sets from the parameter dictionary (after the standard HART
// parameters), the command table, and the upload and download lists, over the
// simulated frame and transmitter.
#include "DeviceModel/commands/HARTParameterInitializer.h"
#include "DeviceModel/services/TransferTestModel.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/CommunicationServiceInitializer.h"
#include "DtmSpecific/ParameterInitializer.h"

namespace test {

inline HartTestDevice::Description TransmitterDescription() {
    HartTestDevice::Description description;
    description.parameters = [](IVirtualMemory& dataSet, ICommonServices* common) {
        CHARTParameterInitializerOf<CParameterInitializer>(&dataSet, common, nullptr).Initialize();
    };
    description.commands = [](CCommandAssembler& assembler, CCommandSelector& selector) {
        CCommandInitializer(&assembler, &selector).Initialize();
    };
    return description;
}

class TransmitterModel : public TransferTestModel {
public:
    TransmitterModel() : TransferTestModel(TransmitterDescription()) {
        CCommunicationServiceInitializer(m_upload.get(), m_download.get()).Initialize();
    }
    fixtures::SimulatedTransmitter& Transmitter() { return m_link.m_transmitter; }
};

} // namespace test
