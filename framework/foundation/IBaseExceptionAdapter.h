#pragma once
// The one class the component exports: foreign code derives from it and
// throws it into the component, whose handler chains catch it by reference.
// Nothing inside the component derives from it or throws it.
// It holds no data; copying copies nothing.
// Thread: a value owned by the thread that throws and catches it. Owner: the
// foreign code that throws it.
#include "platform/system/Types.h"

#include <string>

#define ZELMAR_EXPORTED_CLASS __attribute__((visibility("default")))

class ZELMAR_EXPORTED_CLASS IBaseExceptionAdapter {
public:
    IBaseExceptionAdapter();
    IBaseExceptionAdapter(const IBaseExceptionAdapter& other);
    virtual ~IBaseExceptionAdapter();
    IBaseExceptionAdapter& operator=(const IBaseExceptionAdapter& other);

    virtual WORD GetErrorCode() const = 0;
    virtual std::wstring GetLocation() const = 0;
    virtual std::wstring GetDetails() const = 0;
};
