#include "ui/framework/FdtActiveXImpl.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/threading/Thread.h"
#include "platform/windowing/controls/TreeViewControl.h"
#include "ui/framework/DtmStatusValues.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/IIdentificationArea.h"
#include "ui/framework/IStatusArea.h"
#include "ui/framework/IUIEditModel.h"
#include "ui/framework/ToolTipManager.h"

#include <exception>

namespace {

constexpr std::wstring_view kFunctionCallSchema = L"x-schema:DTMFunctionCallSchema.xml";

std::wstring FromBstr(BSTR text) {
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

template <class Interface> ComPtr<Interface> Query(IUnknown* object) {
    ComPtr<Interface> result;
    if (object)
        object->QueryInterface(Interface::kIid, reinterpret_cast<void**>(result.Put()));
    return result;
}

std::wstring ToText(const VARIANT& data) {
    if (data.vt == VT_BSTR)
        return FromBstr(data.bstrVal);
    Variant text;
    ThrowIfFailed(VariantChangeType(&text, &data, 0, VT_BSTR), L"The notification payload is no text");
    return FromBstr(text.bstrVal);
}

} // namespace

CFdtActiveXImpl::CFdtActiveXImpl() {
    m_controller.SetFocusCycle(&m_focusCycle);
    m_controller.SetEventEndHandler([this] { RepostHeldBack(); });
}

CFdtActiveXImpl::~CFdtActiveXImpl() {
    ReleaseToolTipHook();
}

void CFdtActiveXImpl::ReleaseToolTipHook() {
    // The hook belongs to its thread: only that thread gives the reference back.
    if (m_toolTipHookThread != GetCurrentThreadId())
        return;
    CToolTipManager::RemoveHook();
    m_toolTipHookThread = 0;
}

void CFdtActiveXImpl::Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result) {
    if (result)
        *result = VARIANT_FALSE;
    // A second registration would keep a record and a data-set lock that
    // the one release never gives back.
    if (!dtm || m_dtm)
        return;
    const std::wstring document = FromBstr(functionCall);
    if (document.find(kFunctionCallSchema) == std::wstring::npos)
        return;

    m_invokeId = FromBstr(invokeId);
    m_dtm = dtm;
    m_functionCall = document;

    const ComPtr<IUnknown> self = GetControlUnknown();
    const ComPtr<IDtmActiveXControl> control = Query<IDtmActiveXControl>(self.Get());
    // Refused: another window holds the invoke id.
    enum class Registration { NotAsked, Registered, Refused } registration = Registration::NotAsked;
    VARIANT_BOOL locked = VARIANT_FALSE;
    const Bstr name(m_controlName);
    const Bstr id(m_invokeId);
    const auto registers = [&](auto& services) {
        if (!control)
            return;
        const HRESULT hr =
            services.RegisterActiveXControl(name.Get(), id.Get(), control.Get(), VARIANT_TRUE, &locked);
        registration = SUCCEEDED(hr) ? Registration::Registered : Registration::Refused;
    };
    if (const auto registrations = Query<IDTMControlRegistration>(dtm)) {
        m_texts.SetAlternateTextSource(Query<IDTMBaseServicesEx>(dtm).Get());
        registers(*registrations.Get());
    } else if (const auto services = Query<IDTMBaseServices>(dtm)) {
        m_texts.SetDTMBaseServices(services.Get());
        registers(*services.Get());
    }
    if (registration == Registration::Refused) {
        // Every call the window made would reach the other window's work,
        // and its release would end that window's registration: it stays
        // without a DTM.
        m_dtm = nullptr;
        m_invokeId.clear();
        m_functionCall.clear();
        return;
    }
    if (registration == Registration::Registered) {
        m_dataSetLocked = locked == VARIANT_TRUE;
        m_controller.SetDataSetLocked(m_dataSetLocked);
        if (result)
            *result = VARIANT_TRUE;
    }

    m_controller.SetTextResource(&m_texts);
    m_controller.SetControlName(m_controlName);
    Activate();
}

void CFdtActiveXImpl::Activate() {
    if (!m_toolTipHookThread && CToolTipManager::InstallHook())
        m_toolTipHookThread = GetCurrentThreadId();
    ApplyDTMInfo();
    if (m_editModel) {
        m_editModel->Initialize(&m_controller, &m_texts, m_dtm.Get(), m_invokeId, m_controlName);
        m_editModel->SetFunctionCall(m_functionCall);
        m_controller.SetEditModel(m_editModel);
        m_editModel->Start();
    }
    OnSize();
    SetNavigationPanePosition();
    if (m_navigationArea.IsWindow()) {
        TreeViewControl tree(m_navigationArea.Hwnd());
        tree.SelectItem(tree.GetRootItem());
        tree.SetFocus();
    }
}

std::wstring CFdtActiveXImpl::ReadStatusDocument() {
    Bstr document;
    if (const auto extended = Query<IDTMBaseServicesEx>(m_dtm.Get())) {
        ThrowIfFailed(extended->GetDTMInfo(document.Put()));
    } else if (const auto services = Query<IDTMBaseServices>(m_dtm.Get())) {
        ThrowIfFailed(services->GetDTMInfo(document.Put()));
    } else {
        throw ComError(E_NOINTERFACE, L"The DTM offers no status");
    }
    return document.Str();
}

void CFdtActiveXImpl::ApplyDTMInfo() {
    try {
        const std::optional<XmlDocument> status = CGlobalUtilities::LoadXMLDocument(ReadStatusDocument());
        if (!status)
            return;
        const XmlNode root = status->Node();
        const std::wstring name = CGlobalUtilities::GetNodeValue(root, L"//@name", L"");
        const std::wstring state = CGlobalUtilities::GetNodeValue(root, L"//@state", L"");
        const std::wstring dataSetState = CGlobalUtilities::GetNodeValue(root, L"//@dataSetState", L"");
        const std::wstring userLevel = CGlobalUtilities::GetNodeValue(root, L"//@userLevel", L"");
        const std::wstring privateDialog =
            CGlobalUtilities::GetNodeValue(root, L"//@isPrivateDialogEnabled", L"0");

        if (IIdentificationArea* identification = m_controller.GetIdentificationArea())
            identification->SetName(m_texts.GetTextOrKey(name));
        if (IStatusArea* statusArea = m_controller.GetStatusArea()) {
            statusArea->SetOnlineState(OnlineStateFromText(state));
            statusArea->SetDataSetState(DataSetStateFromText(dataSetState));
        }
        m_controller.SetUserLevel(userLevel);
        if (m_editModel)
            m_editModel->SetUserLevel(userLevel);
        m_controller.SetPrivateDialogEnabled(privateDialog == L"1");
    } catch (...) {
        // A DTM without status, or one that cannot be read, leaves the frame as it is.
    }
}

void CFdtActiveXImpl::PrepareToRelease(VARIANT_BOOL* result) {
    if (result)
        *result = VARIANT_FALSE;
    if (m_editModel && !m_editModel->CanClose())
        return;
    LetGoOfDtm();
    if (result)
        *result = VARIANT_TRUE;
}

void CFdtActiveXImpl::OnClose() {
    // A frame that closes without PrepareToRelease would leave the DTM
    // holding this control and the data-set lock until the DTM goes.
    LetGoOfDtm();
}

void CFdtActiveXImpl::LetGoOfDtm() {
    if (!m_dtm)
        return;
    // Whatever fails on the way (the model's stop, the DTM's answer), the DTM
    // is let go of; the first failure is told once it is.
    std::exception_ptr failure;
    const auto noting = [&failure](const auto& step) {
        try {
            step();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    const VARIANT_BOOL unlock = m_dataSetLocked ? VARIANT_TRUE : VARIANT_FALSE;
    if (m_editModel) {
        noting([&] { m_editModel->Stop(); });
        m_controller.SetEditModel(nullptr);
        m_editModel = nullptr;
    }
    noting([&] { Unregister(unlock); });
    m_dtm = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

void CFdtActiveXImpl::Unregister(VARIANT_BOOL unlock) {
    const Bstr id(m_invokeId);
    VARIANT_BOOL done = VARIANT_FALSE;
    if (const auto registration = Query<IDTMControlRegistration>(m_dtm.Get())) {
        registration->UnregisterActiveXControl(id.Get(), unlock, &done);
    } else if (const auto services = Query<IDTMBaseServices>(m_dtm.Get())) {
        services->UnregisterActiveXControl(id.Get(), unlock, &done);
    }
}

HRESULT CFdtActiveXImpl::UpdateUI(LONG code, const VARIANT& data) {
    try {
        // Records still waiting go first, so that the order of arrival holds.
        if ((m_deferUpdates && m_controller.IsHandlingEvent()) || !m_queue.empty()) {
            m_queue.push_back({code, Variant(data)});
            if (!PostQueuedUpdate())
                NoMessageForRecord();
            return S_OK;
        }
        Deliver(code, data);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void CFdtActiveXImpl::Deliver(LONG code, const VARIANT& data) {
    m_controller.UpdateUI(code, ToText(data));
}

void CFdtActiveXImpl::OnQueuedUpdate() {
    if (m_queue.empty())
        return;
    if (m_controller.IsHandlingEvent()) {
        // Stays first in line; its message comes again when the event ends.
        ++m_heldBack;
        return;
    }
    const CQueuedUpdate record = std::move(m_queue.front());
    m_queue.pop_front();
    try {
        Deliver(record.code, record.data);
    } catch (...) {
        // As for a notification delivered at once: the failure ends here.
    }
}

void CFdtActiveXImpl::RepostHeldBack() {
    for (; m_heldBack > 0; --m_heldBack) {
        if (!PostQueuedUpdate()) {
            m_heldBack = 0;
            DeliverQueued();
            return;
        }
    }
}

bool CFdtActiveXImpl::PostQueuedUpdate() {
    // A null window would make the post a thread message that no window handles.
    const HWND window = GetControlWindow();
    return window && ::PostMessage(window, UM_QUEUED_UPDATE, 0, 0);
}

void CFdtActiveXImpl::NoMessageForRecord() {
    // Without a window to replay through, the records go out directly once no event is handled.
    if (m_controller.IsHandlingEvent()) {
        ++m_heldBack;
    } else {
        DeliverQueued();
    }
}

void CFdtActiveXImpl::DeliverQueued() {
    while (!m_queue.empty() && !m_controller.IsHandlingEvent()) {
        const CQueuedUpdate record = std::move(m_queue.front());
        m_queue.pop_front();
        try {
            Deliver(record.code, record.data);
        } catch (...) {
            // As for a notification delivered at once: the failure ends here.
        }
    }
}

void CFdtActiveXImpl::ProcessShellMessage(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result,
                                          bool& handled) {
    handled = true;
    result = 0;
    switch (message) {
    case WM_SIZE:
        OnSize();
        return;
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return;
    case WM_DESTROY:
        OnDestroy();
        handled = false; // the dialog's own handling goes on
        return;
    case WM_ERASEBKGND:
        result = 1; // the children cover the background
        return;
    case WM_NOTIFY:
        handled = OnToolTipText(reinterpret_cast<NMHDR*>(lParam));
        return;
    case UM_QUEUED_UPDATE:
        OnQueuedUpdate();
        return;
    default:
        handled = false;
        return;
    }
}
