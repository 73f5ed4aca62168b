#pragma once
// CFunctionBase: a plain function: enabled in its operation phases as its
// availability and the DTM state allow, always visible, never checked,
// labelled by a language text key. Nothing is cached: every answer reads the
// state at the moment of the call.
// Thread: the thread of the FDT call; no lock. Owner: the function manager.
#include "framework/dtmdata/IFunction.h"

#include <vector>

class IDTMStatus;

class CFunctionBase : public IFunction {
public:
    explicit CFunctionBase(std::int32_t id);

    std::int32_t GetId() const override { return m_id; }
    bool IsEnabled(std::int32_t operationPhase) const override;
    bool IsVisible(std::int32_t) const override { return true; }
    bool IsChecked(std::int32_t) const override { return false; }
    bool HasLabel() const override { return m_labelSet; }
    // The key's text in the current language; the key itself when the
    // language has no text for it.
    std::wstring GetLabel() const override;

    // Not owned; the two state-dependent availabilities need it.
    void SetDTMStatus(IDTMStatus* status) { m_status = status; }
    void SetAvailability(EFunctionAvailability availability) { m_availability = availability; }
    void SetLabel(const std::wstring& labelKey);

private:
    bool MatchesPhase(std::int32_t operationPhase) const;

    std::int32_t m_id;
    std::vector<std::int32_t> m_phases; // empty: every phase
    IDTMStatus* m_status = nullptr;
    EFunctionAvailability m_availability = FunctionAvailableAlways;
    std::wstring m_labelKey;
    bool m_labelSet = false;
};
