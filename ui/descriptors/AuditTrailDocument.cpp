/*
 * Builds and edits the XML document of one audit trail event: a function event, a variable change
 * or a device status. An Init method loads the template of its kind and fills in the main
 * attributes; LoadFromXML instead takes an existing document and works out its kind. The Set and
 * Add methods then look up their element by name and add detail to it, and GetXML returns the
 * text. They share m_document and m_kind, so a load has to come first: without a document the
 * edits do nothing and GetXML gives an empty string.
 */
#include "ui/descriptors/AuditTrailDocument.h"

#include "ui/framework/GlobalUtilities.h"
#include "ui/text/Conversions.h"

#include <exception>
#include <string_view>

namespace {

constexpr wchar_t kSeparator[] = L"\t\t\t\t ";

// The separator goes only between parts, so the XML declaration stays at the very start of the
// text, where XML requires it.
std::wstring Joined(std::initializer_list<std::wstring_view> parts) {
    std::wstring text;
    for (const std::wstring_view part : parts) {
        if (!text.empty())
            text += kSeparator;
        text += part;
    }
    return text;
}

std::wstring Template(CAuditTrailDocument::EventKind kind) {
    constexpr std::wstring_view head[] = {
        L"<?xml version='1.0'?>",
        L"<FDT xmlns='x-schema:DTMAuditTrailSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>",
        L"<AuditTrailEvent>"};
    const std::wstring opening = Joined({head[0], head[1], head[2]});
    const std::wstring closing = Joined({L"</AuditTrailEvent>", L"</FDT>"});
    std::wstring event;
    switch (kind) {
    case CAuditTrailDocument::eFunctionEvent:
        event = L"<AuditTrailFunctionEvent fdt:display=''/>";
        break;
    case CAuditTrailDocument::eVariableEvent:
        event = Joined({L"<AuditTrailVariableEvent fdt:name=''>", L"<ChangedFrom>",
                        L"<AuditTrailVariable fdt:display=''/>", L"</ChangedFrom>", L"<ChangedTo>",
                        L"<AuditTrailVariable fdt:display=''/>", L"</ChangedTo>", L"</AuditTrailVariableEvent>"});
        break;
    case CAuditTrailDocument::eDeviceStatusEvent:
        event = L"<AuditTrailDeviceStatusEvent fdt:statusFlag=''/>";
        break;
    }
    return Joined({opening, event, closing});
}

// The first element of that qualified name at or below `node`, in document order.
XmlNode FindBelow(const XmlNode& node, std::wstring_view name) {
    // Depth first: a child is compared before its own descendants, and these before its next
    // sibling. The name is compared as written, prefix included.
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() != XmlNodeType::Element)
            continue;
        if (child.Name() == name)
            return child;
        if (XmlNode found = FindBelow(child, name))
            return found;
    }
    return {};
}

XmlNode ChildNamed(const XmlNode& parent, std::wstring_view name) {
    for (XmlNode child = parent.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() == XmlNodeType::Element && child.Name() == name)
            return child;
    }
    return {};
}

std::size_t CountChildren(const XmlNode& parent, std::wstring_view name) {
    std::size_t count = 0;
    for (XmlNode child = parent.FirstChild(); child; child = child.NextSibling())
        count += child.Type() == XmlNodeType::Element && child.Name() == name ? 1 : 0;
    return count;
}

std::wstring Count(std::size_t count) {
    return CConversions::to_string(static_cast<std::int32_t>(count));
}

} // namespace

CAuditTrailDocument::CAuditTrailDocument() = default;
CAuditTrailDocument::~CAuditTrailDocument() = default;

void CAuditTrailDocument::LoadFromXML(const std::wstring& text) {
    m_document = CGlobalUtilities::LoadXMLDocument(text);
    if (!m_document)
        return;
    // The elements are tried in this order and the first one found decides; a document with none
    // of them leaves m_kind as it was.
    if (Find(L"AuditTrailFunctionEvent"))
        m_kind = eFunctionEvent;
    else if (Find(L"AuditTrailVariableEvent"))
        m_kind = eVariableEvent;
    else if (Find(L"AuditTrailDeviceStatusEvent"))
        m_kind = eDeviceStatusEvent;
}

std::wstring CAuditTrailDocument::GetXML() const {
    return m_document ? m_document->Xml() : std::wstring();
}

void CAuditTrailDocument::LoadTemplate(EventKind kind) {
    m_document.reset();
    // The kind is set only after the load has returned. If the load throws, the document stays
    // empty, Find returns empty nodes, and the calling Init method sets no attributes.
    try {
        m_document = CGlobalUtilities::LoadXMLDocument(Template(kind));
        m_kind = kind;
    } catch (const std::exception&) {
        m_document.reset();
    }
}

XmlNode CAuditTrailDocument::Find(const wchar_t* name) const {
    return m_document ? FindBelow(m_document->Node(), name) : XmlNode();
}

// Old and new value use the same element name, so a plain search for AuditTrailVariable would stop
// at the first one. The search goes to ChangedFrom or ChangedTo and then takes its direct child.
XmlNode CAuditTrailDocument::Variable(bool old) const {
    const XmlNode change = Find(old ? L"ChangedFrom" : L"ChangedTo");
    return change ? ChildNamed(change, L"AuditTrailVariable") : XmlNode();
}

// Needs a document; the callers already hold a node found in it when they come here.
XmlNode CAuditTrailDocument::NewElement(const wchar_t* name) const {
    return m_document->CreateElement(name);
}

// Reuses the child of that name if there is one, so that repeated calls share one list. Otherwise
// place decides where the new element goes and returns the inserted node.
template <class Place>
XmlNode CAuditTrailDocument::ChildOrNew(const XmlNode& parent, const wchar_t* name, Place place) const {
    if (XmlNode found = ChildNamed(parent, name))
        return found;
    return place(parent, NewElement(name));
}

XmlNode CAuditTrailDocument::AppendEntry(const XmlNode& list, const std::wstring& index,
                                      const std::wstring& text) const {
    const XmlNode entry = list.AppendChild(NewElement(L"fdt:EnumeratorEntry"));
    entry.SetAttribute(L"index", index);
    entry.SetAttribute(L"name", text);
    return entry;
}

void CAuditTrailDocument::InitFunctionEvent(const std::wstring& display) {
    LoadTemplate(eFunctionEvent);
    if (const XmlNode event = Find(L"AuditTrailFunctionEvent"))
        event.SetAttribute(L"fdt:display", display);
}

void CAuditTrailDocument::InitVariableEvent(const std::wstring& name, const std::wstring& oldDisplay,
                                         const std::wstring& newDisplay) {
    LoadTemplate(eVariableEvent);
    if (const XmlNode event = Find(L"AuditTrailVariableEvent"))
        event.SetAttribute(L"fdt:name", name);
    if (const XmlNode from = Variable(true))
        from.SetAttribute(L"fdt:display", oldDisplay);
    if (const XmlNode to = Variable(false))
        to.SetAttribute(L"fdt:display", newDisplay);
}

void CAuditTrailDocument::InitDeviceStatusEvent(LONG status) {
    LoadTemplate(eDeviceStatusEvent);
    if (const XmlNode event = Find(L"AuditTrailDeviceStatusEvent"))
        event.SetAttribute(L"fdt:statusFlag", StatusFlagText(status));
}

// Goes to the outer event element, which the templates of all three kinds share, so no kind is
// checked; SetVariableDescriptor writes to the inner one.
void CAuditTrailDocument::SetDescriptor(const std::wstring& text) {
    if (const XmlNode event = Find(L"AuditTrailEvent"))
        event.SetAttribute(L"fdt:descriptor", text);
}

void CAuditTrailDocument::SetVariableDescriptor(const std::wstring& text) {
    if (!Is(eVariableEvent))
        return;
    if (const XmlNode event = Find(L"AuditTrailVariableEvent"))
        event.SetAttribute(L"fdt:descriptor", text);
}

void CAuditTrailDocument::SetVariableUnit(bool old, const std::wstring& unit) {
    const XmlNode variable = Is(eVariableEvent) ? Variable(old) : XmlNode();
    if (!variable)
        return;
    // A new unit list goes in front of everything the variable holds. InsertBefore needs a node to
    // stand before, so an empty variable gets an append.
    const XmlNode units = ChildOrNew(variable, L"fdt:Unit", [](const XmlNode& parent, const XmlNode& created) {
        return parent.FirstChild() ? parent.InsertBefore(created, parent.FirstChild()) : parent.AppendChild(created);
    });
    // Each AppendChild returns the node it added, so the chain goes one level deeper with every
    // call.
    const XmlNode entry = units.AppendChild(NewElement(L"fdt:EnumeratorVariable"))
                              .AppendChild(NewElement(L"fdt:Variable"))
                              .AppendChild(NewElement(L"fdt:EnumeratorEntry"));
    entry.SetAttribute(L"index", L"1");
    entry.SetAttribute(L"name", unit);
}

void CAuditTrailDocument::AddVariableRange(bool old, const std::wstring& lower, const std::wstring& upper) {
    const XmlNode variable = Is(eVariableEvent) ? Variable(old) : XmlNode();
    if (!variable)
        return;
    // After the leading units, before anything else.
    const XmlNode ranges = ChildOrNew(variable, L"fdt:Ranges", [](const XmlNode& parent, const XmlNode& created) {
        // Passes over units and nodes that are not elements and stops at the first other element.
        // With a unit and status information present the ranges land between them; with only a
        // unit they are appended. The order of these children thus does not depend on which call
        // came first.
        XmlNode after = parent.FirstChild();
        while (after && (after.Type() != XmlNodeType::Element || after.Name() == L"fdt:Unit"))
            after = after.NextSibling();
        return after ? parent.InsertBefore(created, after) : parent.AppendChild(created);
    });
    const XmlNode range = ranges.AppendChild(NewElement(L"fdt:Range"));
    // Bounds 0 and 100 make a LowerRange whose NumberData has number 0 and an UpperRange with 100.
    // The pairs point to the arguments, which live through the call.
    for (const auto& [bound, number] : {std::pair{L"fdt:LowerRange", &lower}, {L"fdt:UpperRange", &upper}})
        range.AppendChild(NewElement(bound)).AppendChild(NewElement(L"fdt:NumberData")).SetAttribute(L"number", *number);
}

void CAuditTrailDocument::SetVariableStatusFlag(bool old, LONG status) {
    if (const XmlNode variable = Is(eVariableEvent) ? Variable(old) : XmlNode())
        variable.SetAttribute(L"fdt:statusFlag", StatusFlagText(status));
}

void CAuditTrailDocument::AddVariableStatusInformation(bool old, const std::wstring& text) {
    const XmlNode variable = Is(eVariableEvent) ? Variable(old) : XmlNode();
    if (!variable)
        return;
    // The index is counted before the entry is appended: with two entries present, the third gets
    // 2.
    const XmlNode list = ChildOrNew(variable, L"fdt:StatusInformation",
                                    [](const XmlNode& parent, const XmlNode& created) { return parent.AppendChild(created); });
    // The first entry counts from 0.
    AppendEntry(list, Count(CountChildren(list, L"fdt:EnumeratorEntry")), text);
}

void CAuditTrailDocument::AddDeviceStatusInformation(const std::wstring& text) {
    const XmlNode event = Is(eDeviceStatusEvent) ? Find(L"AuditTrailDeviceStatusEvent") : XmlNode();
    if (!event)
        return;
    const XmlNode list = ChildOrNew(event, L"fdt:StatusInformation",
                                    [](const XmlNode& parent, const XmlNode& created) { return parent.AppendChild(created); });
    // Counted with the new entry: the first is 1.
    const XmlNode entry = AppendEntry(list, L"", text);
    // The entry was appended with an empty index and is itself counted here: the third gets 3.
    entry.SetAttribute(L"index", Count(CountChildren(list, L"fdt:EnumeratorEntry")));
}

std::wstring CAuditTrailDocument::StatusFlagText(LONG status) {
    static constexpr const wchar_t* kTexts[] = {L"ok", L"warning", L"error", L"invalid"};
    // Status 2 gives error; -1 or 4 lies outside the table and gives an empty text.
    return status >= 0 && status < 4 ? kTexts[status] : L"";
}
