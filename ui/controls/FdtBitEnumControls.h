#pragma once
// A bit-field parameter (32 bits, unsigned) as a column of check boxes under
// one label and state icon. The bit-number form ticks a box when its bit is
// set; the enumerator form when all bits of its mask are. A click toggles
// the bits, validates the new value and raises the bit-enum-set event; the
// boxes show what the user clicked even when the value is refused.
// Thread: the control's window thread. Owner: its view once registered; each
// box window's object belongs to its window.
#include "ui/controls/ControlWindow.h"
#include "ui/controls/FdtControlBase.h"
#include "ui/controls/Validators.h"

#include <memory>
#include <string>
#include <vector>

// One enumerator of a bit field as the layout names it.
struct CBitEnumerator {
    std::wstring label;
    std::wstring tooltip; // kept, never shown
    ULONG mask = 0xFFFFFFFF;
    bool operator==(const CBitEnumerator&) const = default;
};

// The enumerator form; the bit-number form below derives from it.
class CFdtBitEnumeratedControl : public CFdtControlBase {
public:
    static constexpr int kBoxSpacing = 10;

    CFdtBitEnumeratedControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                             bool iconTooltips);
    ~CFdtBitEnumeratedControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override { SetWindowText(m_label, text); }
    std::wstring GetTypeName() override { return L"FdtBitEnumeratedControl"; }
    // Raises the conversion's error for a value that is no unsigned decimal
    // or an "enabled" text that is no boolean.
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override;

    SIZE GetSize() override;
    POINT GetPosition() override;
    void SetPosition(int x, int y) override;

    void SetBitEnumerators(const std::vector<CBitEnumerator>& enumerators);
    void SetValidator(std::unique_ptr<IValidator> validator) { m_validator = std::move(validator); }
    void EnableBoxes(bool enabled);
    bool IsValid();
    ULONG GetValue() const { return m_value; }

    HWND LabelWindow() const { return m_label; }
    HWND IconWindow() const { return m_icon; }
    // Null for an index outside the list or a box not made.
    HWND BoxWindow(std::size_t index) const;
    std::size_t BoxCount() const { return m_entries.size(); }

protected:
    struct Entry;
    // The bit-number form: bit numbers taken modulo 32; a negative one is shown but takes no clicks.
    void SetEntries(std::vector<std::unique_ptr<Entry>> entries);
    std::unique_ptr<Entry> MakeEntry(const std::wstring& label, const std::wstring& tooltip, ULONG mask,
                                     bool clickable);
    virtual bool ReadsRefreshing() const { return true; }

private:
    void SetChecks();
    void OnBitChanged(ULONG mask, bool ticked);
    void UpdateStateIcon();
    void ApplyControlData(const XmlNode& controlData);
    std::vector<HWND> Windows() const;

    HWND m_label = nullptr;
    HWND m_icon = nullptr;
    ULONG m_value = 0;
    bool m_eventsBlocked = false;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::unique_ptr<IValidator> m_validator;
    std::wstring m_validationMessage;
};

class CFdtBitEnumControl : public CFdtBitEnumeratedControl {
public:
    struct Bit {
        std::wstring label;
        LONG number = -1;
        bool operator==(const Bit&) const = default;
    };

    using CFdtBitEnumeratedControl::CFdtBitEnumeratedControl;
    std::wstring GetTypeName() override { return L"FdtBitEnumControl"; }
    void SetBits(const std::vector<Bit>& bits);
    // Never a shift by 32 or more, nor by a negative count.
    static ULONG MaskOf(LONG bitNumber) { return 1u << (((bitNumber % 32) + 32) % 32); }

protected:
    bool ReadsRefreshing() const override { return false; }
};
