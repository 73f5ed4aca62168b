#pragma once
// IViewBuilder: the ViewData document of a view or of a list of controls.
// Thread: the caller's; one build at a time per builder.
#include <cstdint>
#include <string>

class IParameterDescriptionBuilder;
class IVirtualMemory;

class IViewBuilder {
public:
    virtual ~IViewBuilder() = default;
    virtual std::wstring GetViewData(const std::wstring& controlList) = 0;
    virtual std::wstring GetViewData(const std::wstring& layout, std::int32_t viewId) = 0;
    // The preEditActionFlag the control list's view data would carry.
    virtual bool HasPreEditAction(const std::wstring& controlList) = 0;
    virtual void SetDataSet(IVirtualMemory* dataSet) = 0;
    virtual void SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) = 0;
};
