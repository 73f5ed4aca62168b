#pragma once
// The one class the component exports: foreign code derives from it and
// throws it into the component, whose handler chains catch it by reference.
// It holds no data; copying copies nothing.
#include "platform/com/Types.h"

#include <string>

#define ZELMAR_EXPORT __attribute__((visibility("default")))

class ZELMAR_EXPORT IBaseExceptionAdapter {
public:
    IBaseExceptionAdapter();
    IBaseExceptionAdapter(const IBaseExceptionAdapter& other);
    virtual ~IBaseExceptionAdapter();
    IBaseExceptionAdapter& operator=(const IBaseExceptionAdapter& other);

    virtual WORD GetErrorCode() const = 0;
    virtual std::wstring GetLocation() const = 0;
    virtual std::wstring GetDetails() const = 0;
};
