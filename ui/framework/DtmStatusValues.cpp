/*
 * Translates status texts to numbers by searching small constant tables for an exact match, with a
 * fallback for the rest.
 */
#include "ui/framework/DtmStatusValues.h"

#include <array>
#include <string_view>

namespace {
struct StateText {
    std::wstring_view text;
    LONG state;
};

constexpr std::array<StateText, 4> kOnlineStates{{
    {L"Online", 0},
    {L"GoingOnline", 2},
    {L"GoingOffline", 3},
    {L"Aborted", 4},
}};
// Kept out of the table because it is the fallback: "online" in lower case and an empty text both
// give 1.
constexpr LONG kOffline = 1;

constexpr std::array<StateText, 4> kDataSetStates{{
    {L"default", 0},
    {L"validModified", 1},
    {L"invalidModified", 2},
    {L"allDataLoaded", 3},
}};

template <std::size_t N>
LONG Lookup(const std::array<StateText, N>& table, const std::wstring& text, LONG other) {
    for (const StateText& entry : table) {
        if (entry.text == text)
            return entry.state;
    }
    return other;
}
} // namespace

LONG OnlineStateFromText(const std::wstring& state) {
    return Lookup(kOnlineStates, state, kOffline);
}

// The fallback equals the number of "default", so callers cannot tell an unknown text from that
// state.
LONG DataSetStateFromText(const std::wstring& state) {
    return Lookup(kDataSetStates, state, 0);
}
