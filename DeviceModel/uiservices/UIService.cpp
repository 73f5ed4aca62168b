/*
 * Serves layouts from one layout file, which is read once in the constructor. Later requests go to
 * the resulting layout builder under the request lock, after it has been pointed at the requested
 * data set. A failed load is logged and signalled instead of thrown, so the object still exists
 * but has no builders.
 */
#include "DeviceModel/uiservices/UIService.h"

#include "DeviceModel/uiservices/LayoutBuilder.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/IDTMNotification.h"

#include <exception>

CUIService::CUIService(IParameters* parameterSets, ICommunication* communication,
                       ICommonServices* commonServices, IDocumentationService* documentation,
                       IDTMNotification* dtm, IOperations* operations, const std::wstring& layoutFile)
    : CUIServiceBase(parameterSets, communication, commonServices, documentation, dtm, operations) {
    std::wstring failure;
    try {
        auto builder = std::make_unique<CLayoutBuilder>();
        builder->Initialize(layoutFile);
        // Stored only after Initialize has returned, so a builder that failed to load is never
        // kept.
        m_layoutBuilder = std::move(builder);
        return;
    } catch (const CBaseException& error) {
        failure = error.GetText();
    } catch (const std::exception& error) {
        failure = std::wstring(error.what(), error.what() + std::char_traits<char>::length(error.what()));
    } catch (...) {
        failure = L"Unknown error in UI Service Constructor";
    }
    LogError(failure, L"");
    if (GetDTM())
        GetDTM()->SignalError(L"Error Loading UI Description! DTM's User Interfaces won't work!");
    // Drops the base class's builders as well, so view and description requests also take their
    // fallback answers.
    DestroyBuilders();
}

// Defined here because the header only forward-declares the layout builder, and the owning pointer
// needs the complete type to delete it.
CUIService::~CUIService() = default;

std::wstring CUIService::GetLayoutDescription(const CUserInfo*, const std::wstring& progId,
                                              std::int32_t parameterSetId) {
    CriticalSectionGuard lock(m_requestLock);
    if (!m_layoutBuilder) {
        LogError(L"Error in CUIService::GetLayoutDescription - there is no layout builder available", L"");
        return CLayoutBuilder::kEmptyLayout;
    }
    m_layoutBuilder->SetDataSet(DataSetOf(parameterSetId));
    return m_layoutBuilder->GetLayout(progId);
}

std::wstring CUIService::GetMenuLayoutDescription(const CUserInfo*, const std::wstring&, std::int32_t,
                                                  std::int32_t) {
    return CLayoutBuilder::kEmptyLayout;
}
