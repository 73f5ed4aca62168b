#pragma once
// CCommunicationServiceInitializerBase: what the device description's
// communication-service initializer fills: the parameter lists of the upload
// and the download service.
// Thread: the one that builds the device model. Owner: a short-lived local of
// the device model's start-up; the services are borrowed from the model.
#include "DeviceModel/parameters/IInitializer.h"

class IDownloadService;
class IUploadService;

class CCommunicationServiceInitializerBase : public IInitializer {
public:
    CCommunicationServiceInitializerBase(IUploadService* uploadService, IDownloadService* downloadService)
        : m_uploadService(uploadService), m_downloadService(downloadService) {}

protected:
    IUploadService* GetUploadService() const { return m_uploadService; }
    IDownloadService* GetDownloadService() const { return m_downloadService; }

private:
    IUploadService* m_uploadService;     // not owned
    IDownloadService* m_downloadService; // not owned
};
