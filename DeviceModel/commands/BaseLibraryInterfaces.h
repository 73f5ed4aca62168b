#pragma once
// CBaseLibraryInterfaces: the framework objects the device-model engine uses,
// taken from the DTM base at start-up and handed to the services in one
// bundle. CHartBaseLibraryInterfaces adds the DTM core's HART access object;
// code that needs it recognises a HART bundle by its type.
// Thread: immutable after construction; read from any thread. Owner: the
// device model; every pointer is borrowed from the DTM base or core, which
// outlive it.
#include <string>

class CDeviceType;
class CFunctionManager;
class CHartAccessSynchron;
class IContainerServices;
class IDTMNotification;
class IDTMStatus;
class IPersistenceManager;
class IUIManager;

class CBaseLibraryInterfaces {
public:
    CBaseLibraryInterfaces(IDTMNotification* notification, IUIManager* uiManager, std::wstring moduleFolder,
                           CDeviceType* deviceType, IContainerServices* containerServices,
                           CFunctionManager* functionManager, IDTMStatus* dtmStatus,
                           IPersistenceManager* persistenceManager)
        : m_notification(notification), m_uiManager(uiManager), m_moduleFolder(std::move(moduleFolder)),
          m_deviceType(deviceType), m_containerServices(containerServices),
          m_functionManager(functionManager), m_dtmStatus(dtmStatus),
          m_persistenceManager(persistenceManager) {}
    virtual ~CBaseLibraryInterfaces() = default;
    CBaseLibraryInterfaces(const CBaseLibraryInterfaces&) = delete;
    CBaseLibraryInterfaces& operator=(const CBaseLibraryInterfaces&) = delete;

    IDTMNotification* const m_notification;
    IUIManager* const m_uiManager;
    // Ends with the path separator.
    const std::wstring m_moduleFolder;
    CDeviceType* const m_deviceType;
    IContainerServices* const m_containerServices;
    CFunctionManager* const m_functionManager;
    IDTMStatus* const m_dtmStatus;
    IPersistenceManager* const m_persistenceManager;
};

class CHartBaseLibraryInterfaces : public CBaseLibraryInterfaces {
public:
    CHartBaseLibraryInterfaces(IDTMNotification* notification, IUIManager* uiManager,
                               std::wstring moduleFolder, CDeviceType* deviceType,
                               IContainerServices* containerServices, CFunctionManager* functionManager,
                               IDTMStatus* dtmStatus, IPersistenceManager* persistenceManager,
                               CHartAccessSynchron* hartAccess)
        : CBaseLibraryInterfaces(notification, uiManager, std::move(moduleFolder), deviceType,
                                 containerServices, functionManager, dtmStatus, persistenceManager),
          m_hartAccess(hartAccess) {}

    CHartAccessSynchron* const m_hartAccess;
};

// The HART access object of a HART bundle; null for any other bundle or none.
inline CHartAccessSynchron* HartAccessOf(const CBaseLibraryInterfaces* bundle) {
    const auto* hart = dynamic_cast<const CHartBaseLibraryInterfaces*>(bundle);
    return hart ? hart->m_hartAccess : nullptr;
}
