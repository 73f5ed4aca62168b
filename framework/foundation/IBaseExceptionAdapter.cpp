#include "framework/foundation/IBaseExceptionAdapter.h"

// Out of line so that the vtable and type information live in the component
// and a throw from foreign code matches the component's handlers.
IBaseExceptionAdapter::IBaseExceptionAdapter() = default;
IBaseExceptionAdapter::IBaseExceptionAdapter(const IBaseExceptionAdapter&) = default;
IBaseExceptionAdapter::~IBaseExceptionAdapter() = default;
IBaseExceptionAdapter& IBaseExceptionAdapter::operator=(const IBaseExceptionAdapter&) {
    return *this;
}
