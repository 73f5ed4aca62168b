/*
 * Writes the registered parameters of one data set into an FDT XML document and reads back those
 * the document marks as writable. On export each variable is built as a detached element and
 * joined to the document once its value is written. On import the name is looked up, the id is
 * checked against the registered ids, and the value is set with an audit record. Both directions
 * hold the parameters' lock and share one table from value type to value kind. Parameters must be
 * registered before either call, and failures end as log records or error signals.
 */
#include "DeviceModel/services/ExportServiceBase.h"

#include <cwchar>

#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/PossibleEnumValue.h"
#include "DeviceModel/parameters/TerminatedText.h"
#include "DeviceModel/services/IAuditService.h"
#include "framework/foundation/AuditTrailEvent.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/xml/XmlDocument.h"
#include "ui/text/Conversions.h"
#include "ui/text/FdtEnumerations.h"

namespace {

// The elements created below are bound to this namespace. An XPath step such as fdt:Variant
// matches by namespace and local name, not by the prefix text.
constexpr wchar_t kFdtNamespace[] = L"x-schema:FDTDataTypesSchema.xml";
constexpr wchar_t kExportFailed[] = L"Error during export variables in parameter document.";
constexpr wchar_t kImportFailed[] = L"Error during reading exported variables from parameter document.";

enum class ValueKind { kNumber, kEnumerator, kBitEnumerator, kString, kDate };

// What export writes for a value type; the FDT data-type code names the text.
struct ExportRow {
    std::int32_t valueType;
    ValueKind kind;
    std::int32_t fdtDataType;
};

// The table decides which types take part at all: a type without a row is neither exported nor
// imported. Several types share a kind, so EUInt8 and EFloat both become NumberData and differ in
// the code, 4 or 2, that names their data type.
constexpr ExportRow kExportRows[] = {
    {EUInt8, ValueKind::kNumber, 4},
    {EUInt16, ValueKind::kNumber, 4},
    {EUInt24, ValueKind::kNumber, 4},
    {EUInt32, ValueKind::kNumber, 4},
    {EInt8, ValueKind::kNumber, 4},
    {EInt16, ValueKind::kNumber, 4},
    {EInt24, ValueKind::kNumber, 4},
    {EInt32, ValueKind::kNumber, 4},
    {EFloat, ValueKind::kNumber, 2},
    {EDouble, ValueKind::kNumber, 3},
    {EEnum8, ValueKind::kEnumerator, 6},
    {EBitEnum8, ValueKind::kBitEnumerator, 7},
    {EBitEnum16, ValueKind::kBitEnumerator, 7},
    {EBitEnum32, ValueKind::kBitEnumerator, 7},
    {EPackedAscii, ValueKind::kString, 10},
    {EAscii, ValueKind::kString, 9},
    {EDate, ValueKind::kDate, 14},
};

// Where import finds the value text of a value kind, and what it logs when
// the parameter refuses it.
struct ImportRow {
    ValueKind kind;
    const wchar_t* xpath;
    const wchar_t* attribute;
    bool required;
    const wchar_t* logText;
};

// One row for each kind, with paths that mirror what the export writes. The enumerator paths lead
// through Value and Variant to the current entry, so neither the EnumeratorEntries list nor the
// entry under Unit matches. The number path is open, and range bounds are NumberData too; the
// export puts Value ahead of Ranges, so the value comes first in document order.
constexpr ImportRow kImportRows[] = {
    {ValueKind::kNumber, L".//fdt:NumberData", L"number", false, L"Error setting numeric parameter"},
    {ValueKind::kEnumerator,
     L".//fdt:Value/fdt:Variant/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry", L"index", true,
     L"Error setting enum parameter"},
    {ValueKind::kBitEnumerator,
     L".//fdt:Value/fdt:Variant/fdt:BitEnumeratorVariable/fdt:BitVariable/fdt:EnumeratorEntry", L"index",
     true, L"Error setting bit enum parameter"},
    {ValueKind::kString, L".//fdt:Value/fdt:Variant/fdt:StringData", L"string", true,
     L"Error setting string parameter"},
    {ValueKind::kDate, L".//fdt:Value/fdt:Variant/fdt:TimeData", L"time", true,
     L"Error setting date parameter"},
};

const ExportRow* FindExportRow(std::int32_t valueType) {
    for (const ExportRow& row : kExportRows)
        if (row.valueType == valueType)
            return &row;
    return nullptr;
}

// Goes from type to kind through the export table, then from kind to row. EInt16 gives kNumber and
// so the NumberData row; a type the export table lacks gives null.
const ImportRow* FindImportRow(std::int32_t valueType) {
    const ExportRow* exported = FindExportRow(valueType);
    if (exported == nullptr)
        return nullptr;
    for (const ImportRow& row : kImportRows)
        if (row.kind == exported->kind)
            return &row;
    return nullptr;
}

XmlNode Fdt(const XmlDocument& document, const wchar_t* name) {
    return document.CreateElementNs(std::wstring(L"fdt:") + name, kFdtNamespace);
}

// Returns the new child, which lets calls nest: the inner call makes the parent for the outer one.
XmlNode AppendFdt(const XmlDocument& document, const XmlNode& parent, const wchar_t* name) {
    return parent.AppendChild(Fdt(document, name));
}

XmlNode AppendEntry(const XmlDocument& document, const XmlNode& parent, const std::wstring& index,
                    const std::wstring& name) {
    const XmlNode entry = AppendFdt(document, parent, L"EnumeratorEntry");
    entry.SetAttribute(L"index", index);
    entry.SetAttribute(L"name", name);
    return entry;
}

// Reads a leading decimal number and ignores what follows, so "12 x" gives 12. Text that does not
// begin with a number gives 0, which is then looked up like any other value.
std::uint32_t ParseUnsigned(const std::wstring& text) {
    return static_cast<std::uint32_t>(std::wcstoul(text.c_str(), nullptr, 10));
}

// The first entry with the value wins. With entries 0, 1 and 2, the value 1 gives the key of the
// second entry, and 7 gives kUnknownValue.
std::wstring LabelKeyOf(const CPossibleEnumValueList::Entries& entries, std::uint32_t value) {
    for (const auto& entry : entries)
        if (entry->GetValue() == value)
            return entry->GetLabelKey();
    return CPossibleEnumValue::kUnknownValue;
}

// The current entry and the list of entries of an enumerator or bit enumerator.
void WriteEntries(const XmlDocument& document, const XmlNode& variant, const wchar_t* variableName,
                  const wchar_t* currentName, CPrimitiveParameter& parameter,
                  const CPossibleEnumValueList::Entries& entries) {
    const XmlNode variable = AppendFdt(document, variant, variableName);
    const std::wstring current = parameter.GetEngineeringValue();
    // The index keeps the parameter's own text; the parsed number serves only to find the label.
    AppendEntry(document, AppendFdt(document, variable, currentName), current,
                LabelKeyOf(entries, ParseUnsigned(current)));
    const XmlNode list = AppendFdt(document, variable, L"EnumeratorEntries");
    for (const auto& entry : entries)
        AppendEntry(document, list, std::to_wstring(entry->GetValue()), entry->GetLabelKey());
}

// A text value reads back with its padding, which XML cannot carry.
std::wstring DisplayText(CPrimitiveParameter& parameter) {
    return std::wstring(Terminated(parameter.GetEngineeringValue()));
}

bool IsUnbounded(const CNumericRange& range) {
    // Both ends must be open. A range from 0 to kNoBound still limits the value and is therefore
    // written.
    return range.GetMinimum() == -CNumericRange::kNoBound && range.GetMaximum() == CNumericRange::kNoBound;
}

void WriteRanges(const XmlDocument& document, const XmlNode& variable, const CNumericParameter& numeric) {
    XmlNode ranges;
    for (const CNumericRange* range = numeric.GetRanges(); range != nullptr; range = range->GetNext()) {
        if (IsUnbounded(*range))
            continue;
        // Made at the first bounded range, so a parameter without one gets no empty Ranges
        // element. Two bounded ranges become two Range children of the same element.
        if (!ranges)
            ranges = AppendFdt(document, variable, L"Ranges");
        const XmlNode element = AppendFdt(document, ranges, L"Range");
        AppendFdt(document, AppendFdt(document, element, L"LowerRange"), L"NumberData")
            .SetAttribute(L"number", numeric.GetBoundText(range->GetMinimum()));
        AppendFdt(document, AppendFdt(document, element, L"UpperRange"), L"NumberData")
            .SetAttribute(L"number", numeric.GetBoundText(range->GetMaximum()));
    }
}

void WriteNumber(const XmlDocument& document, const XmlNode& variable, const XmlNode& variant,
                 CPrimitiveParameter& parameter) {
    auto* numeric = dynamic_cast<CNumericParameter*>(&parameter);
    std::wstring checkText;
    // A parameter that is not a CNumericParameter has no check to fail and counts as valid.
    const bool valid = numeric == nullptr || numeric->ValidateValue(checkText);
    // An invalid value is replaced by 0, so that the attribute still holds a number. The flag set
    // on the variable below tells a reader not to take that 0 for the real value.
    AppendFdt(document, variant, L"NumberData")
        .SetAttribute(L"number", valid ? parameter.GetEngineeringValue() : L"0");
    if (!valid)
        variable.SetAttribute(L"statusFlag", L"invalid");
    // Ranges belong to the parameter and not to its current value, so they are written for an
    // invalid value as well.
    if (numeric != nullptr)
        WriteRanges(document, variable, *numeric);
}

} // namespace

CExportServiceBase::CExportServiceBase(IParameters* parameters, IAuditService* auditService,
                                       ICommonServices* commonServices, IDTMNotification* notification)
    : m_commonServices(commonServices), m_parameters(parameters), m_auditService(auditService),
      m_notification(notification) {}

CExportServiceBase::~CExportServiceBase() = default;

// The set answers quickly whether an id is registered, which the import needs too, and the list
// keeps the order for the export. Adding 5, 3 and 5 again returns true, true and false and leaves
// the list at 5, 3.
bool CExportServiceBase::AddExportedParameter(std::uint32_t parameterId) {
    if (!m_exportedSet.insert(parameterId).second)
        return false;
    m_exportedList.push_back(parameterId);
    return true;
}

void CExportServiceBase::Log(LogLevel level, const std::wstring& title, const std::wstring& detail) const {
    if (m_commonServices != nullptr && m_commonServices->GetLogger() != nullptr)
        m_commonServices->GetLogger()->Log(level, title, detail);
}

// Replaces the earlier variables instead of merging with them. If writing fails midway, the old
// element is already gone and the variables appended so far stay in the document.
void CExportServiceBase::ExportVariables(XmlDocument* document) {
    try {
        if (document == nullptr)
            return;
        // Held until the last variable is written, so a thread that takes the same lock cannot
        // change values between two variables.
        CAutoLock lock(m_parameters->GetCriticalSection());
        // The old element is removed before the test for an empty list, so an export with nothing
        // registered still clears out what an earlier one left.
        if (const XmlNode previous = document->SelectSingleNode(L"//ExportedVariables"))
            previous.Parent().RemoveChild(previous);
        if (m_exportedList.empty())
            return;
        WriteVariables(*document, *m_parameters->GetMemory(kExportedDataSet));
    } catch (const CBaseException& error) {
        Log(LogLevel::Error, kExportFailed, error.GetDetails());
    } catch (...) {
        Log(LogLevel::Error, kExportFailed, L"");
    }
}

void CExportServiceBase::WriteVariables(XmlDocument& document, IVirtualMemory& dataSet) {
    XmlNode exported = document.SelectSingleNode(L"//ExportedVariables");
    if (!exported) {
        const XmlNode device = document.SelectSingleNode(L"/FDT/DtmDevice");
        if (!device)
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kXmlElementNotFound, L"/FDT/DtmDevice");
        // This element takes the namespace of the document's root, while the variables below it
        // are in the fdt namespace.
        exported = device.AppendChild(
            document.CreateElementNs(L"ExportedVariables", document.DocumentElement().NamespaceUri()));
    }
    XmlNode variables = exported.SelectSingleNode(L"fdt:DtmVariables");
    // Placed ahead of any other child. A DtmVariables element that is already there is kept
    // together with its name, and the new variables are added to it.
    if (!variables)
        variables = exported.InsertBefore(Fdt(document, L"DtmVariables"), exported.FirstChild());
    if (!variables.GetAttribute(L"name"))
        variables.SetAttribute(L"name", L"DTM Variables");
    for (const std::uint32_t id : m_exportedList) {
        CParameterBase* parameter = dataSet.GetParameter(static_cast<std::int32_t>(id));
        CPrimitiveParameter* primitive = parameter != nullptr ? parameter->AsPrimitive() : nullptr;
        // Both the cast and the kind must say primitive. An id that fails this, or has no
        // parameter, is skipped without a record, and the rest is still exported.
        if (primitive != nullptr && parameter->GetKind() == EPrimitive)
            ExportVariable(document, variables, *primitive);
    }
}

void CExportServiceBase::ExportVariable(XmlDocument& document, const XmlNode& variables,
                                        CPrimitiveParameter& parameter) {
    // Stays detached until the end of the method, so a value that cannot be written leaves nothing
    // behind in the document.
    const XmlNode variable = Fdt(document, L"DtmVariable");
    variable.SetAttribute(L"name", parameter.GetName());
    // Value and Variant must exist before WriteVariableValue, which finds them by path. They also
    // come first so that Unit, any Ranges and StatusInformation follow in this order.
    AppendFdt(document, AppendFdt(document, variable, L"Value"), L"Variant");
    // A parameter without a unit gets no Unit element. Otherwise the unit text is the name of a
    // single entry with the fixed index 1.
    if (const std::wstring unit = parameter.GetUnit(); !unit.empty()) {
        const XmlNode unitVariable =
            AppendFdt(document, AppendFdt(document, variable, L"Unit"), L"EnumeratorVariable");
        AppendEntry(document, AppendFdt(document, unitVariable, L"Variable"), L"1", unit);
    }
    const bool written = WriteVariableValue(document, variable, parameter);
    const XmlNode status = AppendFdt(document, variable, L"StatusInformation");
    status.SetAttribute(L"readAccess", L"1");
    // ImportVariable passes over a variable whose writeAccess is 0, so a document just exported
    // changes nothing on import until a flag in it is set.
    status.SetAttribute(L"writeAccess", L"0");
    AppendEntry(document, status, L"0", L"");
    if (written)
        variables.AppendChild(variable);
}

bool CExportServiceBase::WriteVariableValue(XmlDocument& document, const XmlNode& variable,
                                            CPrimitiveParameter& parameter) {
    // The result tells the caller whether to keep the element: false for a type without a row, and
    // also when the value type and the parameter's class do not fit together.
    const ExportRow* row = FindExportRow(parameter.GetValueType());
    if (row == nullptr)
        return false;
    const XmlNode variant = variable.SelectSingleNode(L"./fdt:Value/fdt:Variant");
    bool written = true;
    switch (row->kind) {
    case ValueKind::kNumber:
        WriteNumber(document, variable, variant, parameter);
        break;
    case ValueKind::kEnumerator: {
        const auto* enumeration = dynamic_cast<CEnumParameter*>(&parameter);
        // An enumerator type needs a CEnumParameter, because the list of possible values comes
        // from that class.
        written = enumeration != nullptr;
        if (written)
            WriteEntries(document, variant, L"EnumeratorVariable", L"Variable", parameter,
                         enumeration->GetPossibleValues());
        break;
    }
    case ValueKind::kBitEnumerator: {
        const auto* bits = dynamic_cast<CBitEnumParameter*>(&parameter);
        if (bits != nullptr)
            WriteEntries(document, variant, L"BitEnumeratorVariable", L"BitVariable", parameter,
                         bits->GetBits());
        // The 16-bit class has no variable of its own in the document.
        written = bits != nullptr && row->valueType != EBitEnum16;
        break;
    }
    case ValueKind::kString:
        AppendFdt(document, variant, L"StringData").SetAttribute(L"string", DisplayText(parameter));
        break;
    case ValueKind::kDate:
        AppendFdt(document, variant, L"TimeData").SetAttribute(L"time", parameter.GetEngineeringValue());
        break;
    }
    variant.SetAttribute(L"dataType", DataTypeToString(row->fdtDataType));
    // A size of 0 leaves the attribute out instead of writing a length of 0.
    if (const std::uint32_t length = parameter.GetValueSize(); length > 0)
        variant.SetAttribute(L"byteLength", std::to_wstring(length));
    return written;
}

void CExportServiceBase::ImportVariables(XmlDocument* document) {
    try {
        // A document without exported variables is ordinary input: it returns before the lock is
        // taken and leaves no log record.
        if (document == nullptr || !document->SelectSingleNode(L"//ExportedVariables"))
            return;
        CAutoLock lock(m_parameters->GetCriticalSection());
        IVirtualMemory& dataSet = *m_parameters->GetMemory(kExportedDataSet);
        // ImportVariable handles the exceptions of its own variable, so a refused one does not
        // keep the next from being read. The outer handlers are for failures of the document or
        // the data set as a whole.
        for (const XmlNode& variable : document->SelectNodes(L".//fdt:DtmVariable"))
            ImportVariable(variable, dataSet);
    } catch (const CBaseException& error) {
        Log(LogLevel::Error, kImportFailed, error.GetDetails());
    } catch (...) {
        Log(LogLevel::Error, kImportFailed, L"");
    }
}

void CExportServiceBase::ImportVariable(const XmlNode& variable, IVirtualMemory& dataSet) {
    std::wstring errorText;
    try {
        // The attribute must be present and true. A variable without it counts as read-only and is
        // passed over without an error.
        if (!CXMLUtilities::NodeExists(variable, L"./fdt:StatusInformation/@writeAccess") ||
            !CConversions::to_bool(CXMLUtilities::GetAttributeValue(variable, L"./fdt:StatusInformation",
                                                                    L"writeAccess", false)))
            return;
        const std::wstring name = CXMLUtilities::GetAttributeValue(variable, L".", L"name", true);
        INameLookup* lookup = m_commonServices != nullptr ? m_commonServices->GetLookupService() : nullptr;
        if (lookup == nullptr)
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kNotSpecified, L"no name lookup");
        // The document identifies a variable by name alone, so the id must come from the lookup
        // before it can be compared with the registered ones.
        const std::int32_t id = lookup->GetIDForName(name);
        // Only what export publishes may come back.
        CParameterBase* parameter =
            m_exportedSet.contains(static_cast<std::uint32_t>(id)) ? dataSet.GetParameter(id) : nullptr;
        // Ids are compared and printed unsigned, the form in which AddExportedParameter stores
        // them, so an id of -1 would appear as 4294967295.
        if (parameter == nullptr)
            errorText = GetLanguageText(L"EXPORT_SERVICE_UNKNOWN_PARAM") +
                        std::to_wstring(static_cast<std::uint32_t>(id));
        else if (CPrimitiveParameter* primitive = parameter->AsPrimitive();
                 primitive != nullptr && parameter->GetKind() == EPrimitive &&
                 ImportVariableValue(variable, *primitive, errorText))
            return;
    } catch (const CBaseException& error) {
        errorText = GetLanguageText(L"EXPORT_SERVICE_ERROR_SETTING_PARAM") + error.GetDetails();
    } catch (...) {
        errorText = GetLanguageText(L"EXPORT_SERVICE_ERROR_SETTING_PARAM_UNKNOWN_REASON");
    }
    // Reached when a writable variable was not stored. Success and read-only variables have
    // returned above.
    if (m_notification != nullptr)
        m_notification->SignalError(errorText);
}

bool CExportServiceBase::ImportVariableValue(const XmlNode& variable, CPrimitiveParameter& parameter,
                                             std::wstring& errorText) {
    const ImportRow* row = FindImportRow(parameter.GetValueType());
    // Without a row there is no path to a value text, so the parameter keeps its value.
    if (row == nullptr)
        return false;
    const std::wstring text =
        CXMLUtilities::GetAttributeValue(variable, row->xpath, row->attribute, row->required);
    if (SetValueWithAudit(parameter, text, errorText))
        return true;
    // The log gets the text for this kind of value together with the parameter's reason. The same
    // reason goes back through errorText to ImportVariable, which signals it to the frame.
    Log(LogLevel::Error, row->logText, errorText);
    return false;
}

bool CExportServiceBase::SetValueWithAudit(CPrimitiveParameter& parameter, const std::wstring& text,
                                           std::wstring& errorText) {
    // Must be read before the set, which replaces the value that the audit event reports as the
    // old one.
    const std::wstring oldText = DisplayText(parameter);
    // A refused text returns before the audit part, so no event is sent for a change that did not
    // take place.
    if (!parameter.SetFromEngineeringValue(text, errorText))
        return false;
    // The value is already set at this point, so a missing audit service or a transaction that
    // does not start costs the record, not the import. Each imported value gets a transaction of
    // its own.
    if (m_auditService != nullptr && m_auditService->StartTransaction()) {
        CAuditTrailEvent event;
        // The new value is recorded as the text from the document, not as the parameter would read
        // it back.
        event.InitVariableEvent(parameter.GetName(), oldText, text);
        // With false the event is sent at once instead of cached, which needs the transaction
        // opened above; the stop must therefore come after it.
        m_auditService->LogEvent(event.GetXML(), false);
        m_auditService->StopTransaction();
    }
    return true;
}
