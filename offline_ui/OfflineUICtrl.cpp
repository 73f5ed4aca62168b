// The offline user-interface library: its identity, its control class and
// the exports of the server around it.
#include "offline_ui/EditModel.h"
#include "ui/controls/LayoutDescriptionParser.h"
#include "ui/framework/UICtrl.h"

namespace {

struct OfflineLibrary {
    static constexpr ControlLibraryIdentity kIdentity{
        L"ZelmarOfflineUI",
        MakeGuid("B2D20947-AFB3-43C1-B3B4-173B94198171"),
        MakeGuid("BAA81ACE-6A8B-432D-AABB-B3D63ADD334C"),
        MakeGuid("FB1BDE57-A9F3-4B12-A412-A0E679B1D797"),
        L"ZelmarOfflineUI.UICtrl.1",
        L"ZelmarOfflineUI.UICtrl",
        L"ZelmarOfflineUI.UICtrl Class",
    };
    static constexpr IID kUICtrlIid = MakeGuid("E8BBCB4D-A656-4A06-B534-34612761FA3E");
    // Layouts are built by this library's parser and control factory.
    static void PrepareControl(CFdtActiveXImpl& shell) { CLayoutDescriptionParser::ServeController(shell); }
    using EditModel = offline_ui::CEditModel;

    // The offline control has no window messages of its own.
    static void ProcessLibraryMessage(EditModel&, UINT, LRESULT&, bool&) {}
};

} // namespace

ZELMAR_CONTROL_SERVER(OfflineLibrary)
