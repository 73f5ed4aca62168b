#pragma once
// CUIServiceFactory: the device model's UI-description services: the
// documentation service, the file-layout UI service or the menu builder.
// The DTM core hands one to the device model it starts; the user information
// and the "is communicating" answer are the DTM's own.
// Thread: the device model's start-up. Owner: the DTM core; the user
// information is borrowed and outlives the model.
#include "DeviceModel/model/IUIServiceFactory.h"

class CUserInfo;

class CUIServiceFactory : public IUIServiceFactory {
public:
    CUIServiceFactory(const CUserInfo* user, std::function<bool()> isCommunicating);

    DocumentationServicePtr CreateDocumentationService(const UIServiceContext& context) override;
    UIServicePtr CreateUIService(std::int32_t kind, const UIServiceContext& context,
                                 IDocumentationService* documentation,
                                 const std::wstring& layoutFile) override;
    void ConnectDocumentation(IDocumentationService* documentation, IUIService* uiService) override;
    IMenuBuilder* GetMenuBuilder(IUIService* uiService) override;

private:
    const CUserInfo* m_user; // not owned
    std::function<bool()> m_isCommunicating;
};
