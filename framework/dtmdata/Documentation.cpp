/*
 * Builds an FDT documentation document in place: Initialize loads a fixed template and fills in
 * its attributes, and the later calls create elements and hang them into that tree. Two node
 * handles act as the cursor: the current list takes nested lists and variables, the last variable
 * takes units and ranges. Initialize therefore comes first, and AddUnit or AddRange needs an
 * AddDocumentVariable since the last push or pop. Adding a list, variable, unit or range too early
 * throws kClassNotInitialized.
 */
#include "framework/dtmdata/Documentation.h"

#include "framework/foundation/BaseException.h"
#include "ui/text/FdtEnumerations.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"

namespace {
constexpr const wchar_t* kDocumentationNamespace = L"x-schema:DTMDocumentationSchema.xml";
constexpr const wchar_t* kFdtNamespace = L"x-schema:FDTDataTypesSchema.xml";

constexpr const wchar_t* kTemplate =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMDocumentationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' title=''>"
    L"<fdt:VersionInformation name='' vendor='' version='' date=''/>"
    L"<DocumentVariables fdt:name=''/></FDT>";

[[noreturn]] void ThrowNotInitialized(const wchar_t* operation) {
    throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kClassNotInitialized, L"");
}

// Handing the child back lets a caller build a chain from the outside in, each result being the
// parent for the next call.
XmlNode Append(const XmlNode& parent, const XmlNode& child) {
    parent.AppendChild(child);
    return child;
}
} // namespace

// Uses m_document without a test, so callers first check it or a cursor node, which is set only
// once a document exists.
XmlNode CDocumentation::CreateDocumentationElement(const wchar_t* name) const {
    return m_document->CreateElementNs(name, kDocumentationNamespace);
}

XmlNode CDocumentation::CreateFdtElement(const wchar_t* name) const {
    return m_document->CreateElementNs(name, kFdtNamespace);
}

// The first match in document order is an outermost list, because a parent precedes the lists
// nested in it.
XmlNode CDocumentation::FirstList() const {
    return m_document->SelectSingleNode(L"//DocumentVariables");
}

void CDocumentation::Initialize(const std::wstring& title, const std::wstring& name,
                                const std::wstring& vendor, const std::wstring& version,
                                const std::wstring& date, const std::wstring& topListName) {
    // Loading and filling go through a local handle; the members change only after the last
    // attribute is set.
    const XmlDocument document = GetXMLLoader().LoadFromString(kTemplate, true, GetNullNamespaceManager());
    const XmlNode root = document.Node();
    CXMLUtilities::SetAttributeValue(root, L"/FDT", L"title", title);
    const struct {
        const wchar_t* attribute;
        const std::wstring& value;
    } versionInformation[] = {{L"name", name}, {L"vendor", vendor}, {L"version", version}, {L"date", date}};
    for (const auto& [attribute, value] : versionInformation)
        CXMLUtilities::SetAttributeValue(root, L"/FDT/fdt:VersionInformation", attribute, value);
    CXMLUtilities::SetAttributeValue(root, L"/FDT/DocumentVariables", L"fdt:name", topListName);
    m_document = document;
    // FirstList reads m_document, so the new document has to be stored before this line.
    m_currentList = FirstList();
    m_lastVariable = {};
}

void CDocumentation::PushVariableList(const std::wstring& listName) {
    if (!m_document)
        ThrowNotInitialized(L"CDocumentation::PushVariableList");
    const XmlNode list = CreateDocumentationElement(L"DocumentVariables");
    list.SetAttribute(L"fdt:name", listName);
    if (m_currentList) {
        CXMLUtilities::InsertChildInOrder(m_currentList, list, {L"DocumentVariables"});
    } else {
        CXMLUtilities::InsertChildInOrder(
            m_document->DocumentElement(), list,
            {L"fdt:VersionInformation", L"fdt:ClassificationIds", L"DocumentVariables"});
    }
    m_currentList = list;
    // Cleared so that a following AddUnit or AddRange throws instead of changing a variable of the
    // outer list.
    m_lastVariable = {};
}

void CDocumentation::PopVariableList() {
    if (m_currentList) {
        const XmlNode parent = m_currentList.Parent();
        // With list B inside A, popping B makes A current. Popping A, whose parent is the root
        // element, yields FirstList, so the cursor does not climb out of the lists.
        m_currentList = parent && parent.Name() == L"DocumentVariables" ? parent : FirstList();
    }
    m_lastVariable = {};
}

void CDocumentation::AddDocumentVariable(const std::wstring& name, const std::wstring& display,
                                         std::int32_t statusFlag) {
    if (!m_currentList)
        ThrowNotInitialized(L"CDocumentation::AddDocumentVariable");
    const XmlNode variable = CreateDocumentationElement(L"DocumentVariable");
    variable.SetAttribute(L"fdt:name", name);
    variable.SetAttribute(L"fdt:display", display);
    CXMLUtilities::InsertChildInOrder(m_currentList, variable, {L"DocumentVariables", L"DocumentVariable"});
    m_lastVariable = variable;
    if (statusFlag != 0)
        variable.SetAttribute(L"fdt:statusFlag", StatusFlagToString(statusFlag));
}

void CDocumentation::AddUnit(const std::wstring& unit) {
    if (!m_lastVariable)
        ThrowNotInitialized(L"CDocumentation::AddUnit");
    // The variable test comes first, so even an empty unit throws when no variable is current.
    if (unit.empty())
        return;
    // The unit is written as an enumeration with one entry: mbar becomes fdt:Unit,
    // fdt:EnumeratorVariable, fdt:Variable and fdt:EnumeratorEntry, nested in that order, the
    // entry with index 1 and name mbar.
    const XmlNode unitElement = CreateFdtElement(L"fdt:Unit");
    const XmlNode enumerator = Append(unitElement, CreateFdtElement(L"fdt:EnumeratorVariable"));
    const XmlNode variable = Append(enumerator, CreateFdtElement(L"fdt:Variable"));
    const XmlNode entry = Append(variable, CreateFdtElement(L"fdt:EnumeratorEntry"));
    entry.SetAttribute(L"index", L"1");
    entry.SetAttribute(L"name", unit);
    CXMLUtilities::AddChildNode(m_lastVariable, unitElement, false, true);
}

void CDocumentation::AddRange(const std::wstring& lowerLimit, const std::wstring& upperLimit) {
    if (!m_lastVariable)
        ThrowNotInitialized(L"CDocumentation::AddRange");
    if (lowerLimit.empty() && upperLimit.empty())
        return;
    const XmlNode ranges = CreateFdtElement(L"fdt:Ranges");
    const XmlNode range = Append(ranges, CreateFdtElement(L"fdt:Range"));
    const struct {
        const wchar_t* name;
        const std::wstring& limit;
    } limits[] = {{L"fdt:LowerRange", lowerLimit}, {L"fdt:UpperRange", upperLimit}};
    // Both bounds are written once either limit is given. Limits 0 and 100 give a LowerRange whose
    // NumberData has number 0 and an UpperRange whose NumberData has number 100.
    for (const auto& [name, limit] : limits) {
        const XmlNode bound = Append(range, CreateFdtElement(name));
        Append(bound, CreateFdtElement(L"fdt:NumberData")).SetAttribute(L"number", limit);
    }
    CXMLUtilities::InsertChildInOrder(m_lastVariable, ranges, {L"fdt:Unit"});
}

std::wstring CDocumentation::GetXML() const {
    return m_document ? m_document->Xml() : std::wstring();
}
