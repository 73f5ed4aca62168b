/*
 * Helpers the edit models share: they fill the identification area and toolbar, carry entered
 * values to the DTM, and drop old views when GUI handles run short. An entered value goes from
 * EnteredValueOf to WriteEnteredValue, which reports the outcome and leaves a refusal's text in
 * the event. For the views, RecordActivation keeps a list with the newest first, and
 * ReleaseOldViews reads that list to decide what may go and then shortens it.
 */
#include "ui/framework/EditModelServices.h"

#include "ui/framework/EditModelBase.h"

#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/system/Registry.h"
#include "platform/windowing/Gdi.h"
#include "platform/windowing/GuiResources.h"
#include "platform/windowing/Resources.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/IIdentificationArea.h"
#include "ui/framework/ITextResource.h"
#include "ui/framework/IToolbarArea.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/SharedIcons.h"
#include "ui/framework/UIEvents.h"
#include "ui/text/Conversions.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

constexpr const wchar_t* kQuotaKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
constexpr DWORD kFirstVersionWithQuotas = 5;
constexpr UINT kNavigationTreeCommand = CEditModelBase::kNavigationTreeCommand;
constexpr UINT kPrintCommand = CEditModelBase::kPrintCommand;
constexpr int kNavigationTreeIcon = 20;
constexpr UINT kPrintIcon = 202;

// An address inside the library this code is linked into, whose bundle holds the print icon.
const int kModuleAnchor = 0;

// Reads one item of the base services as text. A failed call, a value that cannot be converted and
// a null string all give an empty text, so the caller needs no error path.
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
    // Avoids a division by zero; the caller catches this and treats the quota as not exhausted.
    if (quota == 0)
        throw std::runtime_error("no quota");
    // Widened before multiplying, because 32 bits overflow once used exceeds 42,949,672. The
    // division rounds down: 9,150 of 10,000 counts as 91 percent.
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
    // All four items are read before the area is changed. An item the DTM lacks is passed on as an
    // empty text.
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
    // Neither the call's result nor the accepted flag is reported to the caller.
    services->SetItem(Bstr(L"PrintRequest").Get(), request, &accepted);
}

void CEditModelServices::AddToolbarButtons(IToolbarArea* toolbar, ITextResource* texts) {
    if (!toolbar)
        return;
    // Without a text resource the buttons show the marked key, such as ##TOOLBAR_PRINT_UI.
    const auto text = [texts](const wchar_t* key) {
        return texts ? texts->GetText(key) : L"##" + std::wstring(key);
    };
    toolbar->AddButton(kNavigationTreeCommand, CSharedIcons::GetIcon(kNavigationTreeIcon), 0,
                       text(L"TOOLBAR_SHOW_NAV_TREE"));
    // The anchor's address finds the module this code is linked into, which need not be the host
    // program. If loading fails, the button is still added, with a null icon.
    const HICON print = static_cast<HICON>(
        LoadImage(ModuleOfAddress(&kModuleAnchor), MakeIntResource(kPrintIcon), IMAGE_ICON, 16, 16, 0));
    toolbar->AddButton(kPrintCommand, print, 2, text(L"TOOLBAR_PRINT_UI"));
    // Loaded without LR_SHARED, the icon belongs to this function and has to be destroyed here.
    if (print)
        DestroyIcon(print);
}

std::optional<CEditModelServices::EnteredValue> CEditModelServices::EnteredValueOf(CBitEnumSetEvent& event) {
    if (!event.IsValid())
        return std::nullopt;
    return EnteredValue{event.GetTag(), CGlobalUtilities::ToString(event.GetValue())};
}

std::optional<CEditModelServices::EnteredValue> CEditModelServices::EnteredValueOf(CComboBoxSetEvent& event) {
    const CChoice choice = event.GetChoice();
    // Only the empty flag counts, as set on a collection's default choice. A real choice with a
    // blank tag is still an entered value.
    if (choice.IsEmpty())
        return std::nullopt;
    return EnteredValue{event.GetTag(), choice.GetTag()};
}

std::optional<CEditModelServices::EnteredValue> CEditModelServices::EnteredValueOf(CTextDataSetEvent& event) {
    if (!event.IsValid())
        return std::nullopt;
    return EnteredValue{event.GetTag(), event.GetNewText()};
}

std::optional<CEditModelServices::EnteredValue> CEditModelServices::EnteredValueOf(CGenericSetEvent& event) {
    if (!event.IsValid())
        return std::nullopt;
    return EnteredValue{event.GetTag(), event.GetValue()};
}

// Separates a value that never arrived from one the DTM rejected. NotWritten covers a missing
// value or access, a tag that is no number and a failed call; Refused means the call succeeded but
// answered with an error text.
CEditModelServices::ValueAnswer
CEditModelServices::WriteEnteredValue(IParameterAccess* access, LONG parameterSet, CUIEventBase& event,
                                      const std::optional<EnteredValue>& entered, bool signedTag) {
    if (!entered || !access)
        return ValueAnswer::NotWritten;
    LONG parameterId = 0;
    try {
        // Signed tags are parsed as such, so "-5" gives -5. Unsigned ones go through a cast that
        // keeps the bits: 4294967291 also becomes -5.
        const wchar_t* tag = entered->tag.c_str();
        parameterId =
            signedTag ? CConversions::to_long(tag, 10) : static_cast<LONG>(CConversions::to_ulong(tag, 10));
    } catch (const std::exception&) {
        return ValueAnswer::NotWritten;
    }
    Bstr answer;
    if (FAILED(
            access->SetEngineeringValue(parameterSet, parameterId, Bstr(entered->value).Get(), answer.Put())))
        return ValueAnswer::NotWritten;
    std::wstring error = answer.Str();
    if (error.empty())
        return ValueAnswer::Accepted;
    // The event carries the DTM's text back to whoever raised it.
    event.SetErrorMessage(std::move(error));
    return ValueAnswer::Refused;
}

// Repeats are kept: activating 7, 9 and 7 again records three entries. The limits below therefore
// count activations, not distinct views.
void CEditModelServices::RecordActivation(ULONG viewId) {
    m_recentViews.push_front(viewId);
}

void CEditModelServices::ReleaseOldViews(IUIController* controller, const std::function<bool(ULONG)>& keep) {
    if (!controller || !IsHandleQuotaNearlyExhausted())
        return;
    // Copied: removing a view may reach back into the model.
    const std::deque<ULONG> entries = m_recentViews;
    // IsRecentView looks at the live list, not the copy, so a view activated during a removal is
    // already protected. The keep callback can save older views as well; an empty one saves none.
    for (ULONG viewId : entries) {
        if (!IsRecentView(viewId) && !(keep && keep(viewId)))
            controller->RemoveView(static_cast<LONG>(viewId));
    }
    // The size test matters because resize would otherwise lengthen a short list with zero ids.
    // Cutting at the back drops the oldest entries.
    if (m_recentViews.size() > kEntriesKeptAfterRelease)
        m_recentViews.resize(kEntriesKeptAfterRelease);
}

// Looks only at the newest kViewsThatStay entries; the minimum keeps the end iterator inside a
// shorter list.
bool CEditModelServices::IsRecentView(ULONG viewId) const {
    const auto end =
        m_recentViews.begin() + static_cast<std::ptrdiff_t>(std::min(kViewsThatStay, m_recentViews.size()));
    return std::find(m_recentViews.begin(), end, viewId) != end;
}

bool CEditModelServices::IsHandleQuotaNearlyExhausted() const {
    // A long list triggers the release by itself, before the system version or the registry is
    // consulted.
    if (m_recentViews.size() >= kEntriesThatTriggerRelease)
        return true;
    OSVERSIONINFO version;
    // Where the version is unknown or has no handle quotas, the length of the list is the only
    // trigger.
    if (!::GetVersionEx(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT ||
        version.dwMajorVersion < kFirstVersionWithQuotas) {
        return false;
    }
    try {
        // Read anew at each call, so a changed quota takes effect without a restart of this code.
        // If either value is unreadable, the exception below makes the answer false for both.
        const DWORD gdiQuota = ReadRegistryDword(kQuotaKey, L"GDIProcessHandleQuota");
        const DWORD userQuota = ReadRegistryDword(kQuotaKey, L"USERProcessHandleQuota");
        // Without a usage function the count is 0, so the quotas cannot trigger a release.
        const DWORD gdiUsed = m_usage ? m_usage(GR_GDIOBJECTS) : 0;
        const DWORD userUsed = m_usage ? m_usage(GR_USEROBJECTS) : 0;
        // One kind running short is enough, since GDI and USER objects have separate quotas.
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
    // Closed before the result is checked, so the exception below cannot leave the key open.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || size != sizeof(value))
        throw std::runtime_error("registry value cannot be read");
    return value;
}
