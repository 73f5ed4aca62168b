#pragma once
// CMethodEnvironment: the device-model services that methods and their
// built-ins use. Every pointer is borrowed from the device model; the method
// store and the UI service and operations are handed over after creation.
// Thread: filled during start-up, then read on the worker thread.
// Owner: the device model.
#include "platform/system/CriticalSection.h"

class CBaseLibraryInterfaces;
class CMethodStore;
class ICommonServices;
class ICommunication;
class IIdentificationService;
class IOperations;
class IParameters;
class IUIService;

class CMethodEnvironment {
public:
    CMethodEnvironment(CBaseLibraryInterfaces* bundle, IParameters* parameters, ICommunication* communication,
                       ICommonServices* commonServices, IIdentificationService* identification);
    virtual ~CMethodEnvironment() = default;
    CMethodEnvironment(const CMethodEnvironment&) = delete;
    CMethodEnvironment& operator=(const CMethodEnvironment&) = delete;

    CBaseLibraryInterfaces* GetBaseLibraryInterfaces() const { return m_bundle; }
    IParameters* GetParameters() const { return m_parameters; }
    // The lock of the parameters' values, which the frame's thread reads and
    // types them under: method code holds it for the moment it touches a
    // value, and never while it waits (a page, a command). Throws
    // std::logic_error without parameters.
    CriticalSection& ValuesLock() const ZELMAR_RETURN_CAPABILITY(*m_valuesLock);
    ICommunication* GetCommunication() const { return m_communication; }
    ICommonServices* GetCommonServices() const { return m_commonServices; }
    IIdentificationService* GetIdentificationService() const { return m_identification; }
    // Throws std::runtime_error "No Method Store available" before one is set.
    CMethodStore* GetMethodStore() const;
    void SetMethodStore(CMethodStore* store) { m_methodStore = store; }
    IUIService* GetUIService() const { return m_uiService; }
    void SetUIService(IUIService* uiService) { m_uiService = uiService; }
    IOperations* GetOperations() const { return m_operations; }
    void SetOperations(IOperations* operations) { m_operations = operations; }

private:
    CBaseLibraryInterfaces* m_bundle;         // not owned
    IParameters* m_parameters;                // not owned
    CriticalSection* m_valuesLock;            // the parameters'; null without them
    ICommunication* m_communication;          // not owned
    ICommonServices* m_commonServices;        // not owned
    IIdentificationService* m_identification; // not owned, may be null
    CMethodStore* m_methodStore = nullptr;    // not owned: the operations object's
    IUIService* m_uiService = nullptr;        // not owned
    IOperations* m_operations = nullptr;      // not owned
};
