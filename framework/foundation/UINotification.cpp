/*
 * Builds the short status texts as strings, with no XML parser involved.
 */
#include "framework/foundation/UINotification.h"

namespace {
// The value goes in as it is, so it must hold no apostrophe, "&" or "<". IsCommunicating(true)
// gives "<DTMInfo isCommunicating='1' />".
std::wstring Snippet(const wchar_t* attribute, const std::wstring& value) {
    return L"<DTMInfo " + std::wstring(attribute) + L"='" + value + L"' />";
}

std::wstring Flag(bool value) {
    return value ? L"1" : L"0";
}
} // namespace

namespace DTMInfo {
std::wstring DataSetState(const std::wstring& stateName) {
    return Snippet(L"dataSetState", stateName);
}

std::wstring IsCommunicating(bool communicating) {
    return Snippet(L"isCommunicating", Flag(communicating));
}

std::wstring IsPrivateDialogEnabled(bool enabled) {
    return Snippet(L"isPrivateDialogEnabled", Flag(enabled));
}

std::wstring ModifiedInDevice(bool modified) {
    return Snippet(L"modifiedInDevice", Flag(modified));
}

std::wstring State(EDTMState state) {
    return Snippet(L"state", GetStateName(state));
}

// Uses the same attribute as State(), so a receiver finds the abort where it otherwise finds the
// state name.
std::wstring AbortedState() {
    return Snippet(L"state", L"Aborted");
}

std::wstring LanguageChanged() {
    // The user interfaces compare this text as it is: no blank before "/>".
    return L"<DTMInfo languageChanged='1'/>";
}
} // namespace DTMInfo
