/*
 * Turns states into icons, pane texts and tooltips by means of tables. UpdateUI reads a status
 * notification and calls a setter for each value it finds; the setters hand their pane and table
 * to ShowValue, which clears the pane and fills it from the matching row. The message pane goes
 * its own way through ShowMessage, which also notes who wrote the text, so that a successful
 * transfer clears a transfer's message and leaves a model's alone. Create has to come first, and
 * without a text resource the table texts are empty.
 */
#include "ui/framework/StatusArea.h"

#include "platform/com/ComError.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/ITextResource.h"
#include "ui/framework/SharedIcons.h"
#include "ui/text/Conversions.h"
#include "ui/text/TransferOutcome.h"

#include <iterator>
#include <optional>

// Where a pane's text goes: the pane itself or its tooltip.
enum class Placement { kNone, kPaneText, kToolTip };

// One table row: what a pane shows for one value. The last row of a table is the fallback for
// values not listed, so a new row belongs before it.
struct CStatusArea::PaneValue {
    LONG value;  // kAnyOther: the row for every value not listed
    int icon;    // shared icon id, 0 for none
    LONG textId; // text id, -1 for none
    Placement placement;
};

namespace {

// ShowValue reaches the fallback row by its position and never compares this value; it marks the
// row for the reader.
constexpr LONG kAnyOther = -0x7FFFFFFF;
// Not 0, because 0 is a text id in use: the online row shows it.
constexpr LONG kNoText = -1;

struct PaneLayout {
    int id;
    int width; // pixels; the last pane reaches to the right edge
};

// The order here is the order on the bar, and Create adds up the widths in it. A pane's id, not
// its index, is what the setters use.
constexpr PaneLayout kPanes[] = {
    {CStatusArea::kOnlinePane, 120},
    {CStatusArea::kCommunicationPane, 24},
    {CStatusArea::kLockPane, 140},
    {CStatusArea::kDataSetPane, 24},
    {CStatusArea::kModifiedInDevicePane, 24},
    {CStatusArea::kDirectModePane, 24},
    {CStatusArea::kDeviceStatusPane, 24},
    {CStatusArea::kSparePane, 24},
    {CStatusArea::kMessagePane, 0},
};

using Row = CStatusArea::PaneValue;

// State 1 has no row of its own and takes the last one, disconnected. The two passing states show
// an icon without text.
constexpr Row kOnlineStates[] = {
    {0, 5, 0, Placement::kPaneText},         // online
    {2, 4, kNoText, Placement::kNone},       // going online
    {3, 3, kNoText, Placement::kNone},       // going offline
    {4, 1, 1, Placement::kPaneText},         // aborted: its own icon, no connection left
    {kAnyOther, 2, 1, Placement::kPaneText}, // disconnected
};
constexpr Row kCommunicating[] = {
    {1, 16, 7, Placement::kToolTip},
    {kAnyOther, 0, kNoText, Placement::kNone},
};
constexpr Row kLockStates[] = {
    {1, 6, 8, Placement::kPaneText},           {2, 7, 9, Placement::kPaneText},
    {3, 8, 10, Placement::kPaneText},          {4, 9, 11, Placement::kPaneText},
    {kAnyOther, 0, kNoText, Placement::kNone},
};
// Unlike the other tooltip tables, the fallback here still has a text, so the pane explains itself
// without an icon.
constexpr Row kDataSetStates[] = {
    {1, 31, 3, Placement::kToolTip}, // valid modified
    {2, 30, 4, Placement::kToolTip}, // invalid modified
    {3, 0, 5, Placement::kToolTip},  // all data loaded
    {kAnyOther, 0, 6, Placement::kToolTip},
};
constexpr Row kModifiedInDevice[] = {
    {1, 37, 25, Placement::kToolTip},
    {kAnyOther, 0, kNoText, Placement::kNone},
};
constexpr Row kDirectMode[] = {
    {1, 15, 26, Placement::kToolTip},
    {kAnyOther, 0, kNoText, Placement::kNone},
};
constexpr Row kDeviceStates[] = {
    {1, 12, 13, Placement::kToolTip}, // failure
    {2, 13, 14, Placement::kToolTip}, // functional check
    {3, 35, 15, Placement::kToolTip}, // off specification
    {4, 11, 16, Placement::kToolTip}, // maintenance required
    {5, 36, 17, Placement::kToolTip}, // OK
    {kAnyOther, 0, kNoText, Placement::kNone},
};

struct NamedValue {
    const wchar_t* name;
    LONG value;
};

// The values match the rows of kOnlineStates. A name not listed becomes 1 in OnlineStateOf.
constexpr NamedValue kOnlineStateNames[] = {
    {L"Online", 0}, {L"GoingOnline", 2}, {L"Aborted", 4}, {L"GoingOffline", 3}};
constexpr NamedValue kDataSetStateNames[] = {
    {L"default", 0}, {L"validModified", 1}, {L"invalidModified", 2}, {L"allDataLoaded", 3}};

template <std::size_t N>
LONG ValueOf(const NamedValue (&names)[N], const std::wstring& text, LONG otherwise) {
    // The comparison is exact, including upper and lower case.
    for (const auto& entry : names) {
        if (text == entry.name)
            return entry.value;
    }
    return otherwise;
}

} // namespace

HWND CStatusArea::Create(HWND parent) {
    m_statusBar.Attach(CreateWindowEx(
        0, kStatusBarClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SBARS_TOOLTIPS,
        0, 0, 0, 0, parent, MenuFromId(kWindowId), nullptr, nullptr));
    if (!m_statusBar.IsWindow())
        return nullptr;
    // The bar takes plain ids, so they are copied out of the layout rows.
    int ids[std::size(kPanes)];
    for (std::size_t i = 0; i < std::size(kPanes); ++i)
        ids[i] = kPanes[i].id;
    m_statusBar.SetPanes(ids, static_cast<int>(std::size(kPanes)), false);

    // The third border is the gap between two panes. The zeros stand if the bar does not fill them
    // in.
    int borders[3] = {0, 0, 0};
    m_statusBar.GetBorders(borders);
    int edges[std::size(kPanes)];
    edges[0] = kPanes[0].width;
    // SetParts wants right edges, not widths, so the widths are added up with the gaps. With a gap
    // of 2 the edges begin 120, 146, 288: 120, then 120 + 2 + 24, then 146 + 2 + 140.
    for (std::size_t i = 1; i < std::size(kPanes); ++i)
        edges[i] = edges[i - 1] + borders[2] + kPanes[i].width;
    // An edge of -1 stretches the message pane to the end of the bar and replaces the sum from the
    // loop.
    edges[std::size(kPanes) - 1] = -1;
    m_statusBar.SetParts(static_cast<int>(std::size(kPanes)), edges);
    return m_statusBar;
}

int CStatusArea::GetHeight() const {
    if (!m_statusBar.IsWindow())
        return 0;
    return Height(m_statusBar.WindowRect());
}

void CStatusArea::Move(int x, int y, int width, int height, bool repaint) {
    m_statusBar.MoveWindow(x, y, width, height, repaint ? TRUE : FALSE);
}

// An unknown name counts as disconnected: it gives 1, which ShowValue answers with icon 2 and text
// 1.
LONG CStatusArea::OnlineStateOf(const std::wstring& state) {
    return ValueOf(kOnlineStateNames, state, 1);
}

// An unknown name gives 0, the same as "default".
LONG CStatusArea::DataSetStateOf(const std::wstring& state) {
    return ValueOf(kDataSetStateNames, state, 0);
}

void CStatusArea::UpdateUI(LONG code, const std::wstring& text) {
    if (code == kDownloadEnded || code == kUploadEnded) {
        ShowTransferEnd(text);
        return;
    }
    if (code != 1)
        return;
    const auto document = CGlobalUtilities::LoadXMLDocument(text);
    if (!document)
        throw ComError(E_INVALIDARG, L"The status notification is not well-formed XML");
    const XmlNode root = document->Node();
    // A missing attribute reads as empty and leaves its pane as it was, so a notification may
    // carry just the values that changed. With dataSetState="validModified" alone, the data-set
    // pane gets icon 31 and text 3 as its tooltip, and the others stay.
    const std::wstring state = CGlobalUtilities::GetNodeValue(root, L"//@state", L"");
    if (!state.empty())
        SetOnlineState(OnlineStateOf(state));
    const std::wstring dataSetState = CGlobalUtilities::GetNodeValue(root, L"//@dataSetState", L"");
    if (!dataSetState.empty())
        SetDataSetState(DataSetStateOf(dataSetState));
    const std::wstring communicating = CGlobalUtilities::GetNodeValue(root, L"//@isCommunicating", L"");
    // Exactly "1" switches the pane on; another non-empty value clears it.
    if (!communicating.empty())
        SetCommunicating(communicating == L"1");
    // Read last: if the conversion raises, the values before it are already on the bar.
    const std::wstring modified = CGlobalUtilities::GetNodeValue(root, L"//@modifiedInDevice", L"");
    if (!modified.empty())
        SetModifiedInDevice(CConversions::to_bool(modified));
}

void CStatusArea::ShowTransferEnd(const std::wstring& outcome) {
    // A failure shows the frame's message; a success clears an earlier
    // transfer's, never what an edit model tells of a write it did not send.
    if (const std::optional<std::wstring> reason = CTransferOutcome::ReasonOf(outcome)) {
        // A failure without a reason leaves the message and its writer as they were.
        if (!reason->empty())
            ShowMessage(*reason, MessageFrom::Transfer);
    } else if (outcome == CTransferOutcome::kSuccess && m_messageFrom == MessageFrom::Transfer) {
        ShowMessage(L"", MessageFrom::Nobody);
    }
}

void CStatusArea::SetText(const std::wstring& text) {
    // An empty text leaves no writer behind, so a later success has nothing to clear. It also
    // removes a transfer's message.
    ShowMessage(text, text.empty() ? MessageFrom::Nobody : MessageFrom::Model);
}

void CStatusArea::ShowMessage(const std::wstring& text, MessageFrom from) {
    // Writer and text change together here and nowhere else; ShowTransferEnd relies on that when
    // it decides whether to clear.
    m_messageFrom = from;
    m_statusBar.SetPaneText(kMessagePane, text.c_str());
    // A message is a sentence of any length: its tip shows it whole, also
    // when it is shown again, and never an earlier one.
    m_statusBar.SetPaneTipText(kMessagePane, text.c_str());
}

std::wstring CStatusArea::GetText() const {
    // The bar itself holds the text; no copy is kept here.
    return m_statusBar.GetPaneText(kMessagePane);
}

void CStatusArea::SetOnlineState(LONG state) {
    ShowValue(kOnlinePane, state, kOnlineStates, std::size(kOnlineStates));
}

void CStatusArea::SetDataSetState(LONG state) {
    ShowValue(kDataSetPane, state, kDataSetStates, std::size(kDataSetStates));
}

void CStatusArea::SetLockState(LONG state) {
    ShowValue(kLockPane, state, kLockStates, std::size(kLockStates));
}

void CStatusArea::SetDeviceStatus(LONG status) {
    ShowValue(kDeviceStatusPane, status, kDeviceStates, std::size(kDeviceStates));
}

void CStatusArea::SetCommunicating(bool communicating) {
    // False becomes 0, which takes the fallback row and leaves the pane empty. The other two flag
    // setters work the same way.
    ShowValue(kCommunicationPane, communicating ? 1 : 0, kCommunicating, std::size(kCommunicating));
}

void CStatusArea::SetModifiedInDevice(bool modified) {
    ShowValue(kModifiedInDevicePane, modified ? 1 : 0, kModifiedInDevice, std::size(kModifiedInDevice));
}

void CStatusArea::SetDirectMode(bool direct) {
    ShowValue(kDirectModePane, direct ? 1 : 0, kDirectMode, std::size(kDirectMode));
}

void CStatusArea::ShowValue(int pane, LONG value, const PaneValue* table, std::size_t rows) {
    // A row need not set icon, text and tooltip, so whatever the previous value left must go
    // first. Going from state 0 to 2 in the online pane would otherwise keep the old text beside
    // the new icon.
    ClearPane(pane);
    const PaneValue* row = &table[rows - 1]; // the last row stands for every other value
    // The last row is left out of the search, as it is already chosen. The table must have at
    // least that row. Lock state 3 stops at index 2 and gives icon 8 and text 10.
    for (std::size_t i = 0; i + 1 < rows; ++i) {
        if (table[i].value == value) {
            row = &table[i];
            break;
        }
    }
    // If the shared icons are not loaded, the lookup gives null and the pane stays without an
    // icon.
    if (row->icon)
        m_statusBar.SetPaneIcon(pane, CSharedIcons::GetIcon(row->icon));
    if (row->textId == kNoText)
        return;
    const std::wstring text = Text(row->textId);
    if (row->placement == Placement::kPaneText)
        m_statusBar.SetPaneText(pane, text.c_str());
    else if (row->placement == Placement::kToolTip)
        m_statusBar.SetPaneTipText(pane, text.c_str());
}

void CStatusArea::ClearPane(int pane) {
    m_statusBar.SetPaneText(pane, L"");
    m_statusBar.SetPaneTipText(pane, L"");
    m_statusBar.SetPaneIcon(pane, nullptr);
}

std::wstring CStatusArea::Text(LONG id) const {
    return m_texts ? m_texts->GetText(id) : std::wstring();
}
