#pragma once
// The bus-information factory: it knows every form of CBusInformation, so it
// sits above the protocol folders that define them.
// Thread: any.
#include "framework/communication/BusInformation.h"

#include <memory>
#include <string>

// A new object for the FDT protocol identifier (case ignored), or null.
std::unique_ptr<CBusInformation> CreateBusInformation(const std::wstring& protocolId);
