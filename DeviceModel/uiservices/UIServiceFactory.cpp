/*
 * Creates the documentation service and one of two UI services, and joins them afterwards. The two
 * refer to each other, so the order matters: the documentation service comes first because
 * CreateUIService takes it as an argument, and ConnectDocumentation then hands the finished UI
 * service back to it.
 */
#include "DeviceModel/uiservices/UIServiceFactory.h"

#include "DeviceModel/model/IDTMBaseAccess.h"
#include "DeviceModel/uiservices/DocumentationService.h"
#include "DeviceModel/uiservices/MenuBuilder.h"
#include "DeviceModel/uiservices/UIService.h"

namespace {
constexpr std::int32_t kFileLayout = 0;
constexpr std::int32_t kMenus = 1;

// Passed along with each returned pointer, so the object is deleted through its interface type T.
template <class T> void Delete(T* object) {
    delete object;
}
} // namespace

CUIServiceFactory::CUIServiceFactory(const CUserInfo* user, std::function<bool()> isCommunicating)
    : m_user(user), m_isCommunicating(std::move(isCommunicating)) {}

IUIServiceFactory::DocumentationServicePtr
CUIServiceFactory::CreateDocumentationService(const UIServiceContext& context) {
    // The base may be null: the service is still built, with null for device type, function
    // manager and notification.
    IDTMBaseAccess* base = context.dtmBase;
    return DocumentationServicePtr(
        new CDocumentationService(
            context.commonServices, context.parameters, base != nullptr ? base->GetDeviceType() : nullptr,
            base != nullptr ? base->GetFunctionManager() : nullptr, context.communication,
            base != nullptr ? base->GetNotification() : nullptr, m_user, m_isCommunicating),
        Delete<IDocumentationService>);
}

IUIServiceFactory::UIServicePtr CUIServiceFactory::CreateUIService(std::int32_t kind,
                                                                   const UIServiceContext& context,
                                                                   IDocumentationService* documentation,
                                                                   const std::wstring& layoutFile) {
    IDTMNotification* notification =
        context.dtmBase != nullptr ? context.dtmBase->GetNotification() : nullptr;
    // Only this kind uses layoutFile; the menu builder ignores it.
    if (kind == kFileLayout)
        return UIServicePtr(new CUIService(context.parameters, context.communication, context.commonServices,
                                           documentation, notification, context.operations, layoutFile),
                            Delete<IUIService>);
    if (kind == kMenus)
        return UIServicePtr(new CMenuBuilder(context.parameters, context.communication,
                                             context.commonServices, documentation, notification,
                                             context.operations),
                            Delete<IUIService>);
    // Any other kind, 2 for example, gives an empty pointer rather than an exception, so the
    // caller has to test the result.
    return UIServicePtr(nullptr, Delete<IUIService>);
}

void CUIServiceFactory::ConnectDocumentation(IDocumentationService* documentation, IUIService* uiService) {
    // Null or another implementation of the interface is silently left unconnected.
    if (auto* service = dynamic_cast<CDocumentationService*>(documentation))
        service->SetUIService(uiService);
}

IMenuBuilder* CUIServiceFactory::GetMenuBuilder(IUIService* uiService) {
    // Null when the service is no menu builder. The result is the same object, so it lives only as
    // long as the UI service.
    return dynamic_cast<IMenuBuilder*>(uiService);
}
