#pragma once
// The description of one parameter by data source and parameter id.
// Thread: the control's window thread.
#include "ui/descriptors/IParameterDescription.h"

class IDirectParameterAccess {
public:
    virtual ~IDirectParameterAccess() = default;
    // Null when the parameter's kind has no descriptor; the object stays the
    // answerer's. Failures of the DTM call raise ComError.
    virtual IParameterDescription* GetParameterDescription(LONG dataSourceId, LONG parameterId) = 0;
};
