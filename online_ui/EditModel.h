#pragma once
// The online control's edit model: for now it shows nothing, handles no
// event and never refuses to close.
// Thread: the control's window thread. Owner: the control object (a member).
#include "ui/framework/EditModelBase.h"

namespace online_ui {

class CEditModel final : public CEditModelBase {
public:
    // The control window's print request.
    void OnPrintRequest() {}
};

} // namespace online_ui
