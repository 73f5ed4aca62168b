#pragma once
// CUIService: the UI service whose layouts come from a layout file
// (CLayoutBuilder). A file that does not load leaves a service without any
// builder, which answers every request with an empty document; the frame is
// told once.
// Thread and owner: as CUIServiceBase.
#include "DeviceModel/uiservices/UIServiceBase.h"

class ILayoutBuilder;

class CUIService : public CUIServiceBase {
public:
    // layoutFile: the full path of the layout file.
    CUIService(IParameters* parameterSets, ICommunication* communication, ICommonServices* commonServices,
               IDocumentationService* documentation, IDTMNotification* dtm, IOperations* operations,
               const std::wstring& layoutFile);
    ~CUIService() override;

    // The user information is not used.
    std::wstring GetLayoutDescription(const CUserInfo* user, const std::wstring& progId,
                                      std::int32_t parameterSetId) override;
    // Always the empty layout: a file layout has no menus.
    std::wstring GetMenuLayoutDescription(const CUserInfo* user, const std::wstring& progId,
                                          std::int32_t parameterSetId, std::int32_t menuId) override;

private:
    std::unique_ptr<ILayoutBuilder> m_layoutBuilder ZELMAR_GUARDED_BY(m_requestLock);
};
