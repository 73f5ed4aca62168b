// The online user-interface library: its identity, its control class and the
// exports of the server around it.
#include "online_ui/EditModel.h"
#include "ui/controls/LayoutDescriptionParser.h"
#include "ui/framework/UICtrl.h"

namespace {

struct OnlineLibrary {
    static constexpr ControlLibraryIdentity kIdentity{
        L"ZelmarOnlineUI",
        MakeGuid("CF1AACD6-7681-4D6C-B421-4104A1DACF78"),
        MakeGuid("D83D993F-0053-4921-A87D-78512B717425"),
        MakeGuid("9463DF7A-44C9-44B7-8F23-F4EE0706003E"),
        L"ZelmarOnlineUI.UICtrl.1",
        L"ZelmarOnlineUI.UICtrl",
        L"ZelmarOnlineUI.UICtrl Class",
    };
    static constexpr IID kUICtrlIid = MakeGuid("D959FD0B-AEAC-4A94-B3E7-A7DB0911FF1C");
    // Layouts are built by this library's parser and control factory.
    static void PrepareControl(CFdtActiveXImpl& shell) { CLayoutDescriptionParser::ServeController(shell); }
    using EditModel = online_ui::CEditModel;

    static void ProcessLibraryMessage(EditModel& editModel, UINT message, LRESULT& result, bool& handled) {
        if (message != UM_PRINT_REQUEST)
            return;
        editModel.RequestPrint();
        result = 1;
        handled = true;
    }
};

} // namespace

ZELMAR_CONTROL_SERVER(OnlineLibrary)
