#pragma once
// DTMCoreParts: how a DTM core makes its device model and its branding data,
// and where its installation files lie.
// The COM class hands the product's parts; tests hand small ones.
// Thread: called once, in the DTM core's constructor. Owner: the caller.
#include "framework/dtmcore/IBrandingData.h"
#include "framework/dtmcore/IDTMDeviceModel.h"

#include <functional>
#include <memory>
#include <string>

struct DTMCoreParts {
    std::function<std::unique_ptr<IDTMDeviceModel>()> makeDeviceModel;
    std::function<std::unique_ptr<IBrandingData>()> makeBranding;
    // The folder of the installation files; empty: the library's own folder.
    std::wstring installFolder;
};
