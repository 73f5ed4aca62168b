#pragma once
// IDeviceModel: the device model's services as its owner, the generated
// device description and the user interfaces reach them. Each getter returns
// what the model created (null for a service not created, or not yet); the
// model keeps ownership.
// Thread: any, once started; the pointers do not change after start-up.
class IAuditService;
class ICommonServices;
class ICommunication;
class IDocumentationService;
class IDownloadService;
class IExportService;
class IIdentificationService;
class IOnlineConsistencyService;
class IOperations;
class IParameters;
class IPersistenceService;
class IUIService;
class IUploadService;

class IDeviceModel {
public:
    virtual ~IDeviceModel() = default;
    // Never null: the collection is part of the model.
    virtual IParameters* GetParameters() = 0;
    virtual ICommunication* GetCommunicationService() = 0;
    virtual IUIService* GetUIService() = 0;
    virtual IUploadService* GetUploadService() = 0;
    virtual IDownloadService* GetDownloadService() = 0;
    virtual IDocumentationService* GetDocumentationService() = 0;
    virtual IAuditService* GetAuditService() = 0;
    virtual IIdentificationService* GetIdentificationService() = 0;
    virtual IPersistenceService* GetPersistenceService() = 0;
    virtual IExportService* GetExportService() = 0;
    virtual IOperations* GetOperations() = 0;
    virtual IOnlineConsistencyService* GetOnlineConsistencyService() = 0;
    virtual ICommonServices* GetCommonServices() = 0;
};
