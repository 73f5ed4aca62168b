#include "ui/framework/EditModelServices.h"

#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/system/Registry.h"
#include "platform/windowing/GuiResources.h"
#include "ui/framework/IIdentificationArea.h"
#include "ui/framework/IUIController.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

constexpr const wchar_t* kQuotaKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
constexpr DWORD kFirstVersionWithQuotas = 5;

std::wstring ItemText(IDTMBaseServices* services, const wchar_t* key) {
    Variant value;
    if (FAILED(services->GetItem(Bstr(key).Get(), &value)))
        return {};
    Variant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || text.vt != VT_BSTR || !text.bstrVal)
        return {};
    return std::wstring(text.bstrVal, SysStringLen(text.bstrVal));
}

// True when fewer than the reserve's percent of the quota are left.
bool NearlyExhausted(DWORD used, DWORD quota) {
    if (quota == 0)
        throw std::runtime_error("no quota");
    const unsigned long long usedPercent = static_cast<unsigned long long>(used) * 100 / quota;
    return usedPercent > 100 - CEditModelServices::kReservePercent;
}

} // namespace

CEditModelServices::CEditModelServices()
    : m_usage([](DWORD kind) { return ::GetGuiResources(nullptr, kind); }) {}

void CEditModelServices::SetIdentification(IUIController* controller, IDTMBaseServices* services) {
    IIdentificationArea* area = controller ? controller->GetIdentificationArea() : nullptr;
    if (!area || !services)
        return;
    const std::wstring logo = ItemText(services, L"CompanyLogoPath");
    const std::wstring picture = ItemText(services, L"DeviceImagePath");
    const std::wstring category = ItemText(services, L"DeviceCategory");
    const std::wstring manufacturer = ItemText(services, L"Manufacturer");
    area->SetLogoFromFile(logo);
    area->SetDeviceImageFromFile(picture);
    area->SetCategory(category);
    area->SetManufacturer(manufacturer);
}

void CEditModelServices::RequestPrint(IDTMBaseServices* services, LONG kind) {
    if (!services)
        return;
    Variant request;
    request.vt = VT_INT;
    request.intVal = kind;
    VARIANT_BOOL accepted = VARIANT_FALSE;
    services->SetItem(Bstr(L"PrintRequest").Get(), request, &accepted);
}

void CEditModelServices::RecordActivation(ULONG viewId) {
    m_recentViews.push_front(viewId);
}

void CEditModelServices::ReleaseOldViews(IUIController* controller, const std::function<bool(ULONG)>& keep) {
    if (!controller || !IsHandleQuotaNearlyExhausted())
        return;
    // Copied: removing a view may reach back into the model.
    const std::deque<ULONG> entries = m_recentViews;
    for (ULONG viewId : entries) {
        if (!IsRecentView(viewId) && !(keep && keep(viewId)))
            controller->RemoveView(static_cast<LONG>(viewId));
    }
    if (m_recentViews.size() > kEntriesKeptAfterRelease)
        m_recentViews.resize(kEntriesKeptAfterRelease);
}

bool CEditModelServices::IsRecentView(ULONG viewId) const {
    const auto end =
        m_recentViews.begin() + static_cast<std::ptrdiff_t>(std::min(kViewsThatStay, m_recentViews.size()));
    return std::find(m_recentViews.begin(), end, viewId) != end;
}

bool CEditModelServices::IsHandleQuotaNearlyExhausted() const {
    if (m_recentViews.size() >= kEntriesThatTriggerRelease)
        return true;
    OSVERSIONINFO version;
    if (!::GetVersionEx(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT ||
        version.dwMajorVersion < kFirstVersionWithQuotas) {
        return false;
    }
    try {
        const DWORD gdiQuota = ReadRegistryDword(kQuotaKey, L"GDIProcessHandleQuota");
        const DWORD userQuota = ReadRegistryDword(kQuotaKey, L"USERProcessHandleQuota");
        const DWORD gdiUsed = m_usage ? m_usage(GR_GDIOBJECTS) : 0;
        const DWORD userUsed = m_usage ? m_usage(GR_USEROBJECTS) : 0;
        return NearlyExhausted(gdiUsed, gdiQuota) || NearlyExhausted(userUsed, userQuota);
    } catch (const std::exception&) {
        return false;
    }
}

DWORD CEditModelServices::ReadRegistryDword(const std::wstring& keyPath, const std::wstring& valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        throw std::runtime_error("registry key cannot be opened");
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegQueryValueEx(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || size != sizeof(value))
        throw std::runtime_error("registry value cannot be read");
    return value;
}
