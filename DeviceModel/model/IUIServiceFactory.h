#pragma once
// IUIServiceFactory: creates the device model's UI-description services (the
// UI service and the documentation service) at their start-up steps. Those
// services read the DTM's data objects and so live above the device model;
// whoever starts the model hands it a factory. Without one the model creates
// neither service.
// Thread: the device model's start-up. Owner: the device model's owner; it
// outlives the model. What it creates belongs to the model, which deletes it
// through the deleter it comes with.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ICommonServices;
class ICommunication;
class IDTMBaseAccess;
class IDocumentationService;
class IMenuBuilder;
class IOperations;
class IParameters;
class IUIService;

// What the model hands to the services it has the factory create.
struct UIServiceContext {
    ICommonServices* commonServices = nullptr;
    IParameters* parameters = nullptr;
    ICommunication* communication = nullptr;
    IDTMBaseAccess* dtmBase = nullptr;
    IOperations* operations = nullptr;
};

class IUIServiceFactory {
public:
    // The model cannot see the complete types; each object carries its deleter.
    using UIServicePtr = std::unique_ptr<IUIService, std::function<void(IUIService*)>>;
    using DocumentationServicePtr =
        std::unique_ptr<IDocumentationService, std::function<void(IDocumentationService*)>>;

    virtual ~IUIServiceFactory() = default;
    virtual DocumentationServicePtr CreateDocumentationService(const UIServiceContext& context) = 0;
    // kind 0: the file-layout service reading layoutFile; kind 1: the menu
    // builder; any other kind: null.
    virtual UIServicePtr CreateUIService(std::int32_t kind, const UIServiceContext& context,
                                         IDocumentationService* documentation,
                                         const std::wstring& layoutFile) = 0;
    // Hands the UI service (null for none) to the documentation service.
    virtual void ConnectDocumentation(IDocumentationService* documentation, IUIService* uiService) = 0;
    // The menu-builder face of a UI service, or null.
    virtual IMenuBuilder* GetMenuBuilder(IUIService* uiService) = 0;
};
