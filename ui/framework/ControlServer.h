#pragma once
// What a user-interface library writes into the registry about itself and its
// one control class: its AppID, the control's class with its ProgIDs and the
// keys that mark it as an embeddable control. Unregistering removes the
// library's own keys and leaves the AppID and CLSID roots.
// Thread: any.
#include "platform/com/Guid.h"

#include <string>

struct ControlLibraryIdentity {
    const wchar_t* name; // the project name, also the AppID's text
    GUID appId;
    CLSID clsid;
    GUID typeLibrary;
    const wchar_t* progId;
    const wchar_t* versionIndependentProgId;
    const wchar_t* description;
};

// The control's OLE status bits: recompose on resize, can't link inside,
// inside-out, activate when visible, set client site first.
inline constexpr DWORD kControlMiscStatus = 0x20191;

// Stops at the first failure and returns it; what was written stays.
HRESULT RegisterControlLibrary(const ControlLibraryIdentity& library,
                               HRESULT (*getClassObject)(REFIID, void**), const std::wstring& modulePath);
HRESULT UnregisterControlLibrary(const ControlLibraryIdentity& library,
                                 HRESULT (*getClassObject)(REFIID, void**));
