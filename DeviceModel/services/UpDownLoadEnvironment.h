#pragma once
// CUpDownLoadEnvironment: what the upload and download services are built
// from, filled by the device model during start-up and passed by value; the
// services copy what they need. No pointer is owned: the device model and
// the DTM object own what they point to and outlive the services.
// Thread: a value of the thread that builds the device model.
class IAuditService;
class ICommonServices;
class ICommunication;
class IContainerServices;
class IDTMNotification;
class IDTMStatus;
class IIdentificationService;
class IParameters;
class IPersistenceManager;

class CUpDownLoadEnvironment {
public:
    CUpDownLoadEnvironment() = default;
    CUpDownLoadEnvironment(const CUpDownLoadEnvironment&) = default;
    CUpDownLoadEnvironment& operator=(const CUpDownLoadEnvironment&) = default;
    virtual ~CUpDownLoadEnvironment() = default;

    ICommunication* m_communication = nullptr;
    IParameters* m_parameters = nullptr;
    ICommonServices* m_commonServices = nullptr;
    IDTMNotification* m_notification = nullptr;
    IIdentificationService* m_identificationService = nullptr;
    IDTMStatus* m_dtmStatus = nullptr;
    IPersistenceManager* m_persistenceManager = nullptr;
    IAuditService* m_auditService = nullptr;
    IContainerServices* m_containerServices = nullptr;
};
