#pragma once
// The offline control's edit model: for now it shows nothing, handles no
// event and never refuses to close.
// Thread: the control's window thread. Owner: the control object (a member).
#include "ui/framework/EditModelBase.h"

namespace offline_ui {

class CEditModel final : public CEditModelBase {};

} // namespace offline_ui
