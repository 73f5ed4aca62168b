/*
 * Bundles makers of the device model and branding data with the installation folder.
 */
#include "framework/dtmcore/TransmitterParts.h"

#include "framework/dtmcore/BrandingData.h"
#include "framework/dtmcore/TransmitterDeviceModel.h"

// Neither object exists until its lambda is called.
DTMCoreParts TransmitterParts(std::wstring installFolder) {
    return {[] { return std::make_unique<CTransmitterDeviceModel>(); },
            [] { return std::make_unique<CBrandingData>(); }, std::move(installFolder)};
}
