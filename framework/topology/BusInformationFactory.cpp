/*
 * Picks the bus-information class by protocol identifier, Profibus first and then HART; a caller
 * must expect null, the answer for any other identifier.
 */
#include "framework/topology/BusInformationFactory.h"

#include "HART/SlaveAddressInfo.h"
#include "Profibus/MasterSlaveBusInfo.h"
#include "platform/fdt/FdtProtocols.h"
#include "ui/text/StringUtilities.h"

std::unique_ptr<CBusInformation> CreateBusInformation(const std::wstring& protocolId) {
    if (CStringUtilities::Compare(protocolId, kFdtProfibusProtocolId, true))
        return std::make_unique<CMasterSlaveBusInfo>();
    if (CStringUtilities::Compare(protocolId, kFdtHartProtocolId, true))
        return std::make_unique<CSlaveAddressInfo>();
    return nullptr;
}
