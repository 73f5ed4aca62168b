#pragma once
// CCommunicationServiceInitializer: fills the upload list and the download
// list of the device model's services with this transmitter's parameters,
// in their order. A failure ends the fill, is logged and goes no further.
// Thread: the one that builds the device model. Owner: the device model's
// start-up; the services are borrowed.
#include "DeviceModel/services/CommunicationServiceInitializerBase.h"

class CCommunicationServiceInitializer : public CCommunicationServiceInitializerBase {
public:
    CCommunicationServiceInitializer(IUploadService* uploadService, IDownloadService* downloadService)
        : CCommunicationServiceInitializerBase(uploadService, downloadService) {}

    void Initialize() override;
};
