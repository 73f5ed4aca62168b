/*
 * Turns a window and what lies below it into indented text by walking the window states of the
 * calling thread. DumpWindow starts the recursion; for each window DumpTree writes the common
 * fields, then lets the control or the describer fill a DumpWriter, whose fields end the line and
 * whose items become lines below it. Children follow in z-order, then the windows it owns. Reading
 * the text sends messages to the window, so window code can run during a dump.
 */
#include "platform/windowing/WindowDump.h"

#include "platform/windowing/WindowState.h"

#include <cstdio>

namespace {

void Indent(std::wstring& out, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, L' ');
}

// Writes nothing for a null handle or for a window of another thread, since FindOwn finds neither.
void DumpTree(HWND hwnd, int depth, std::wstring& out, const wchar_t* prefix) {
    const auto state = windowing::FindOwn(hwnd);
    if (!state)
        return;
    Indent(out, depth);
    out += prefix;
    out += state->windowClass->name;
    out += L" #" + std::to_wstring(static_cast<long long>(state->id));
    const RECT& r = state->windowRect;
    out += L" (" + std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" " +
           std::to_wstring(Width(r)) + L"x" + std::to_wstring(Height(r)) + L")";
    out += (state->style & WS_VISIBLE) ? L" visible" : L" hidden";
    out += (state->style & WS_DISABLED) ? L" disabled" : L" enabled";
    if (GetFocus() == hwnd)
        out += L" focus";
    if (state->style & WS_TABSTOP)
        out += L" tabstop";
    out += L" " + Quoted(GetWindowText(hwnd)); // what the window answers (a combo box: its selection)
    DumpWriter writer;
    if (state->control)
        state->control->Describe(writer);
    else if (state->describe)
        state->describe(writer);
    out += writer.Fields();
    out += L"\n";
    for (const auto& [itemDepth, line] : writer.Items()) {
        Indent(out, depth + 1 + itemDepth);
        out += L"- ";
        out += line;
        out += L"\n";
    }
    // A copy, because the recursion sends messages whose handlers may change the list while it is
    // being walked.
    const std::vector<HWND> children = state->children;
    for (const HWND child : children)
        DumpTree(child, depth + 1, out, L"");
    // Owned windows are not in the children list, so they are picked from the thread's top-level
    // windows by their owner.
    for (const HWND top : windowing::TopLevelWindows()) {
        if (GetWindow(top, GW_OWNER) == hwnd)
            DumpTree(top, depth + 1, out, L"owned ");
    }
}

} // namespace

void DumpWriter::Field(std::wstring_view name, std::wstring_view value) {
    m_fields += L" ";
    m_fields += name;
    m_fields += L"=";
    m_fields += value;
}

void DumpWriter::Field(std::wstring_view name, long long value) {
    Field(name, std::to_wstring(value));
}

void DumpWriter::Text(std::wstring_view name, std::wstring_view text) {
    Field(name, Quoted(text));
}

void DumpWriter::Flag(std::wstring_view name) {
    m_fields += L" ";
    m_fields += name;
}

// Depth 0 lies one level below the window's own line; DumpTree adds the window's depth.
void DumpWriter::Item(int depth, std::wstring_view line) {
    m_items.emplace_back(depth, std::wstring(line));
}

// The text a"b becomes "a\"b", and a tab becomes \x09, so a line break in a window's text cannot
// split its line in the dump.
std::wstring Quoted(std::wstring_view text) {
    std::wstring out = L"\"";
    for (const wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += L'\\';
            out += c;
        } else if (c < L' ') {
            wchar_t escaped[8];
            std::swprintf(escaped, 8, L"\\x%02X", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + L"\"";
}

// The result is empty when the window is not one of the calling thread's.
std::wstring DumpWindow(HWND hwnd) {
    std::wstring out;
    DumpTree(hwnd, 0, out, L"");
    return out;
}
