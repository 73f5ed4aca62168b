#pragma once
// What the online and the offline edit model do alike: fill the
// identification area from the DTM's items, add the toolbar's two buttons,
// write what the user entered into a parameter set, ask the DTM to print, and
// keep the recently activated views so that, when the process runs short of window
// handles, the views not among the six most recent are released (a released
// view is built again when it is requested).
// Thread: the control's window thread. Owner: the edit model (a member).
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/windowing/WindowTypes.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>

class IUIController;
class IToolbarArea;
class ITextResource;
class CUIEventBase;
class CBitEnumSetEvent;
class CComboBoxSetEvent;
class CTextDataSetEvent;
class CGenericSetEvent;

class CEditModelServices {
public:
    static constexpr size_t kViewsThatStay = 6;
    static constexpr size_t kEntriesKeptAfterRelease = 5;
    static constexpr size_t kEntriesThatTriggerRelease = 20;
    static constexpr DWORD kReservePercent = 5;

    // Objects of a kind (0 drawing, 1 window) the process uses now.
    using UsageSource = std::function<DWORD(DWORD kind)>;

    CEditModelServices();

    // Logo, device picture, category and manufacturer from the DTM's items;
    // an item the DTM does not give is shown empty.
    static void SetIdentification(IUIController* controller, IDTMBaseServices* services);
    // "PrintRequest" with the kind as VT_INT; the answer is not needed.
    static void RequestPrint(IDTMBaseServices* services, LONG kind);
    // The navigation-tree check button (shared icon 20) and the print push
    // button (this library's icon 202) with their tool tips.
    static void AddToolbarButtons(IToolbarArea* toolbar, ITextResource* texts);

    // What the user entered in a set event: the control's tag and the value
    // text. None for input the control's validator refused or an empty choice.
    struct EnteredValue {
        std::wstring tag;
        std::wstring value;
    };
    static std::optional<EnteredValue> EnteredValueOf(CBitEnumSetEvent& event);
    static std::optional<EnteredValue> EnteredValueOf(CComboBoxSetEvent& event);
    static std::optional<EnteredValue> EnteredValueOf(CTextDataSetEvent& event);
    static std::optional<EnteredValue> EnteredValueOf(CGenericSetEvent& event);
    enum class ValueAnswer { NotWritten, Refused, Accepted };
    // Writes the entered value into the parameter set whose id is given, the
    // tag read as a signed or unsigned decimal parameter id. Not written: no
    // value, no parameter access, a tag that is no number or a failing call.
    // Refused: the DTM's error text is put on the event for the control.
    static ValueAnswer WriteEnteredValue(IParameterAccess* access, LONG parameterSet, CUIEventBase& event,
                                         const std::optional<EnteredValue>& entered, bool signedTag);

    // Puts the view at the front of the recent views (also when it is there).
    void RecordActivation(ULONG viewId);
    // Under handle pressure removes every recorded view that is neither
    // recent nor kept by `keep` (views the model still uses), and trims the
    // record to five entries.
    void ReleaseOldViews(IUIController* controller, const std::function<bool(ULONG viewId)>& keep);
    bool IsRecentView(ULONG viewId) const;
    // Twenty recorded activations, or fewer than 5 percent of the drawing or
    // window object quota left. Never raises: a quota that cannot be read
    // (or is 0) answers false.
    bool IsHandleQuotaNearlyExhausted() const;
    // A DWORD value under HKEY_LOCAL_MACHINE; raises std::runtime_error when
    // the key or value cannot be read.
    static DWORD ReadRegistryDword(const std::wstring& keyPath, const std::wstring& valueName);

    const std::deque<ULONG>& RecentViews() const { return m_recentViews; }
    void SetUsageSource(UsageSource usage) { m_usage = std::move(usage); }

private:
    std::deque<ULONG> m_recentViews;
    UsageSource m_usage;
};
