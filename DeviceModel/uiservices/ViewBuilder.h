#pragma once
// CViewBuilder: writes the ViewData document that fills a view's controls:
// one ControlData per control, in control order, for the control's parameter
// or, when the tag names a device method, a method-button placeholder. Built
// either from a ListOfControls document or from one GenericView of a layout
// description. Attribute values of the form "{key}" are translated last.
// A failed build answers "<ViewData />", never an earlier build's document.
// Thread: the caller's; one build at a time (the UI service serialises).
// Owner: the UI service; the builder, operations and data set are borrowed.
#include "DeviceModel/uiservices/IViewBuilder.h"

class IOperations;

class CViewBuilder : public IViewBuilder {
public:
    static constexpr const wchar_t* kEmptyViewData = L"<ViewData />";

    CViewBuilder(IParameterDescriptionBuilder* builder, IOperations* operations, IVirtualMemory* dataSet);

    std::wstring GetViewData(const std::wstring& controlList) override;
    std::wstring GetViewData(const std::wstring& layout, std::int32_t viewId) override;
    // False, with a record, for a control list that does not parse.
    bool HasPreEditAction(const std::wstring& controlList) override;
    // Also hands the data set to the parameter description builder.
    void SetDataSet(IVirtualMemory* dataSet) override;
    void SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) override {
        m_builder = builder;
    }

    // The tag as an id: decimal digits only, at most 32 bits; throws otherwise.
    static std::uint32_t ParseTag(const std::wstring& tag);

private:
    // Appends the control's ControlData, or the method placeholder when the
    // tag is no parameter id; a failing method lookup leaves the build.
    void AppendControl(std::wstring& raw, const std::wstring& tag, bool enabled, bool* preEditFlag);
    bool HasPreEditAction(std::uint32_t parameterId) const;
    std::wstring MethodPlaceholder(const std::wstring& tag) const;
    std::wstring Finish(const std::wstring& raw);

    IVirtualMemory* m_dataSet;               // not owned
    IParameterDescriptionBuilder* m_builder; // not owned
    IOperations* m_operations;               // not owned
    std::wstring m_lastViewData;
    std::wstring m_lastRawViewData;
};
