#pragma once
// The document filters of the FDT version adapter. The DTM writes its
// parameter, information and functions documents in FDT 1.2.1 form; when a
// frame's schemas refuse one, the adapter's filter rewrites the text for the
// frame's version, in place:
//   CXMLTagFilterDummy     changes nothing;
//   CXMLTagFilter_1_2_1    FDT 1.2.1 frames: changes nothing (forwards to a dummy);
//   CXMLTagFilter_1_2      FDT 1.2 frames: removes what FDT 1.2 lacks, turns four
//                          standard functions into ordinary ones, logs each change,
//                          then hands the text to its FDT 1.2.1 member.
// No filter reports a failure: each change that fails is logged at level 1
// and skipped; a text that cannot be read comes back unchanged.
// Thread: the thread of the FDT call; no state but the status. Owner: the
// FDT version adapter; the status (source of the log context) is not owned.
#include "framework/foundation/LogLevel.h"
#include "platform/xml/XmlNode.h"

#include <functional>
#include <string>

class IDTMStatus;

class CXMLTagFilterBase {
public:
    explicit CXMLTagFilterBase(IDTMStatus* status) : m_status(status) {}
    virtual ~CXMLTagFilterBase() = default;
    CXMLTagFilterBase(const CXMLTagFilterBase&) = delete;
    CXMLTagFilterBase& operator=(const CXMLTagFilterBase&) = delete;

    virtual void FilterParameterDocument(std::wstring& xml) = 0;
    virtual void FilterInformationDocument(std::wstring& xml) = 0;
    virtual void FilterFunctionsDocument(std::wstring& xml) = 0;

protected:
    // Each change logs one record at the level, naming the document kind; a
    // failure is logged at level 1 and costs only this change.
    void RemoveXMLAttribute(const XmlNode& element, const std::wstring& name, const wchar_t* documentKind,
                            LogLevel level) const;
    void RemoveXMLElement(const XmlNode& node, const wchar_t* documentKind, LogLevel level) const;
    void ReplaceXMLElement(const XmlNode& oldNode, const XmlNode& newNode, const wchar_t* documentKind,
                           LogLevel level) const;
    std::wstring LogContext() const;

    IDTMStatus* m_status; // not owned, may be null
};

class CXMLTagFilterDummy : public CXMLTagFilterBase {
public:
    using CXMLTagFilterBase::CXMLTagFilterBase;
    void FilterParameterDocument(std::wstring&) override {}
    void FilterInformationDocument(std::wstring&) override {}
    void FilterFunctionsDocument(std::wstring&) override {}
};

class CXMLTagFilter_1_2_1 : public CXMLTagFilterBase {
public:
    explicit CXMLTagFilter_1_2_1(IDTMStatus* status) : CXMLTagFilterBase(status), m_next(status) {}
    void FilterParameterDocument(std::wstring& xml) override { m_next.FilterParameterDocument(xml); }
    void FilterInformationDocument(std::wstring& xml) override { m_next.FilterInformationDocument(xml); }
    void FilterFunctionsDocument(std::wstring& xml) override { m_next.FilterFunctionsDocument(xml); }

private:
    CXMLTagFilterDummy m_next;
};

class CXMLTagFilter_1_2 : public CXMLTagFilterBase {
public:
    explicit CXMLTagFilter_1_2(IDTMStatus* status) : CXMLTagFilterBase(status), m_next(status) {}
    void FilterParameterDocument(std::wstring& xml) override;
    void FilterInformationDocument(std::wstring& xml) override;
    void FilterFunctionsDocument(std::wstring& xml) override;
    // One fdt:DtmDeviceType element, in its own document; an empty handle does nothing.
    virtual void FilterDtmDeviceType(const XmlNode& deviceType);

private:
    // Parses the text, lets `change` edit the document, writes the text back
    // and hands it to the member's `next` operation; a failure is logged under
    // the function and leaves the text unchanged.
    void Rewrite(std::wstring& xml, const wchar_t* function,
                 const std::function<void(const XmlNode&)>& change,
                 void (CXMLTagFilterBase::*next)(std::wstring&));
    void FilterDeviceIcons(const XmlNode& deviceType);
    void FilterBusInformation(const XmlNode& document);
    // Turns the selected standard functions of the four kept kinds into
    // elements of the new name; `withFlags` also renames the two flags.
    void ConvertStandardFunctions(const XmlNode& document, const wchar_t* query, const wchar_t* newName,
                                  bool withFlags);
    void RemoveAll(const XmlNode& from, const wchar_t* query, const wchar_t* documentKind,
                   LogLevel level) const;
    void RemoveFirst(const XmlNode& from, const wchar_t* query, const wchar_t* documentKind) const;

    CXMLTagFilter_1_2_1 m_next;
};
