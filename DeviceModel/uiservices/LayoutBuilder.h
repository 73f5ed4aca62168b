#pragma once
// ILayoutBuilder / CLayoutBuilder: user-interface layouts kept in a layout
// file: one UILayoutDescription per ProgID (attribute progId) and an optional
// default without progId. The layout for a ProgID is its own or the default,
// with "{key}" attribute values translated.
// Thread: one request at a time (the UI service's). Owner: the file-driven UI
// service; the data set is borrowed and not read.
#include <optional>
#include <string>

#include "platform/xml/XmlDocument.h"

class IVirtualMemory;

class ILayoutBuilder {
public:
    virtual ~ILayoutBuilder() = default;
    virtual void Initialize(const std::wstring& path) = 0;
    virtual std::wstring GetLayout(const std::wstring& progId) = 0;
    virtual void SetDataSet(IVirtualMemory* dataSet) = 0;
};

class CLayoutBuilder : public ILayoutBuilder {
public:
    static constexpr const wchar_t* kEmptyLayout = L"<UILayoutDescription />";

    // Throws CBaseException 512 (text of "ID_ERROR_NOPUILAYOUTFILE" and the
    // path) when the file does not load; the previous document stays then.
    void Initialize(const std::wstring& path) override;
    // ComError E_POINTER before a successful Initialize.
    std::wstring GetLayout(const std::wstring& progId) override;
    void SetDataSet(IVirtualMemory* dataSet) override { m_dataSet = dataSet; }

private:
    XmlNode FindLayout(const std::wstring& progId) const;
    void TranslateLayout();

    std::optional<XmlDocument> m_document;
    std::wstring m_translatedLayout;
    std::wstring m_selectedLayout;
    IVirtualMemory* m_dataSet = nullptr; // not owned
};
