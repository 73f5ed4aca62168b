/*
 * Writes a layout as nested elements: one UILayoutDescription, in it one ApplicationArea, in that
 * the GenericViews, and in those the controls. The upper two are looked up before they are created
 * and then kept, so a document that already holds a layout is extended. AddGenericView has to come
 * before the first control, and the choices, bits and setters for a control have to come before
 * the next control is added. The static helpers take their target element as an argument instead,
 * and AddParameterControl chooses the control from a parameter's value type.
 */
#include "DeviceModel/uidescription/LayoutDescriptionWriter.h"

#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "framework/foundation/LanguageSupport.h"

namespace {

// Child of the element with the name, created and appended when missing.
XmlNode ChildOrNew(const XmlNode& element, const wchar_t* name) {
    // Looks at direct children only and skips text and comment nodes, so an element of the same
    // name deeper in the tree is not taken for the wanted one.
    for (XmlNode child = element.FirstChild(); child; child = child.NextSibling())
        if (child.Type() == XmlNodeType::Element && child.Name() == name)
            return child;
    // A DOM node belongs to the document that created it, so the new child comes from the
    // element's own document. That is also what lets the static helpers work without a writer.
    return element.AppendChild(element.OwnerDocument().CreateElement(name));
}

// Ids and masks use the full unsigned range: 4294967295 is written as such and not as -1. The
// signed overload below serves sizes, lengths and group types.
std::wstring Decimal(std::uint32_t value) {
    return std::to_wstring(value);
}

std::wstring Decimal(std::int32_t value) {
    return std::to_wstring(value);
}

} // namespace

// The root is made sure of at once, so GetXML returns a layout element even when no view is ever
// added.
CLayoutDescriptionWriter::CLayoutDescriptionWriter(XmlDocument document) : m_document(std::move(document)) {
    EnsureRootElement();
}

void CLayoutDescriptionWriter::EnsureRootElement() {
    if (m_root)
        return;
    // Finds the element at any depth. When there is none, the new one becomes the top element, of
    // which a document can have only one, so the document passed in must be empty or already hold
    // a layout.
    m_root = m_document.SelectSingleNode(L"//UILayoutDescription");
    if (!m_root)
        m_root = m_document.AppendChild(m_document.CreateElement(L"UILayoutDescription"));
}

// Runs with the first view, so a layout without views gets no new ApplicationArea. The root comes
// first because a new area is appended to it.
void CLayoutDescriptionWriter::EnsureApplicationArea() {
    EnsureRootElement();
    if (m_applicationArea)
        return;
    // An area that is already in the document is reused, so views written by a second writer land
    // beside the existing ones.
    m_applicationArea = m_document.SelectSingleNode(L"//ApplicationArea");
    if (!m_applicationArea)
        m_applicationArea = m_root.AppendChild(m_document.CreateElement(L"ApplicationArea"));
}

XmlNode CLayoutDescriptionWriter::AddGenericView(std::uint32_t viewId, std::int32_t layoutKind,
                                                 bool fitLabels, std::uint32_t helpContextId) {
    EnsureApplicationArea();
    XmlNode view = m_applicationArea.AppendChild(m_document.CreateElement(L"GenericView"));
    // Every kind other than kDummyLayout gives the single column; an unknown kind is not refused.
    view.SetAttribute(L"layoutManager", layoutKind == kDummyLayout ? L"DummyLayout" : L"SingleColumnLayout");
    // When labels are not fitted the attribute is left out, not written as 0.
    if (fitLabels)
        view.SetAttribute(L"autoSizeLables", L"1");
    // Id 0 stands for no help context and leaves no attribute.
    if (helpContextId != 0)
        view.SetAttribute(L"helpContextId", Decimal(helpContextId));
    view.SetAttribute(L"viewId", Decimal(viewId));
    // The current control is not reset here: until a control is added to the new view, the setters
    // still act on the last control of the earlier one.
    m_currentView = view;
    return view;
}

XmlNode CLayoutDescriptionWriter::AddControl(const wchar_t* element, std::uint32_t controlId,
                                             const std::wstring& tag, const std::wstring& label,
                                             bool writeTag) {
    // Needs a current view, since the element is appended to it right away.
    XmlNode control = m_document.CreateElement(element);
    m_currentView.AppendChild(control);
    control.SetAttribute(L"controlId", Decimal(controlId));
    control.SetAttribute(L"label", label);
    // Without writeTag the attribute is missing altogether, which differs from an empty tag: a
    // button given an empty tag still gets the attribute.
    if (writeTag)
        control.SetAttribute(L"tag", tag);
    m_currentControl = control;
    return control;
}

void CLayoutDescriptionWriter::SetStringLength(std::int32_t stringLength) {
    // Zero and negative lengths mean no limit is stated. AddParameterControl passes -1 for this,
    // while 16 gives stringLength 16.
    if (stringLength > 0)
        m_currentControl.SetAttribute(L"stringLength", Decimal(stringLength));
}

XmlNode CLayoutDescriptionWriter::AddCaptionControl(std::uint32_t controlId, const std::wstring& label) {
    // The empty tag is only a filler, because the false keeps it from being written.
    return AddControl(L"FdtCaptionControl", controlId, L"", label, false);
}

XmlNode CLayoutDescriptionWriter::AddStaticTextControl(std::uint32_t controlId, const std::wstring& tag,
                                                       const std::wstring& label) {
    return AddControl(L"FdtStaticTextControl", controlId, tag, label, !tag.empty());
}

XmlNode CLayoutDescriptionWriter::AddTextControl(std::uint32_t controlId, const std::wstring& tag,
                                                 const std::wstring& label, std::int32_t stringLength) {
    XmlNode control = AddControl(L"FdtTextControl", controlId, tag, label, true);
    // Works on the current control, which AddControl has just set to the new one, so it has to
    // follow that call.
    SetStringLength(stringLength);
    return control;
}

XmlNode CLayoutDescriptionWriter::AddPackedAsciiControl(std::uint32_t controlId, const std::wstring& tag,
                                                        const std::wstring& label,
                                                        std::int32_t stringLength) {
    XmlNode control = AddControl(L"FdtPackedAsciiControl", controlId, tag, label, true);
    SetStringLength(stringLength);
    return control;
}

XmlNode CLayoutDescriptionWriter::AddComboBoxControl(std::uint32_t controlId, const std::wstring& tag,
                                                     const std::wstring& label) {
    XmlNode control = AddControl(L"FdtComboBoxControl", controlId, tag, label, true);
    // Created even if no choice follows. AppendChoice later finds this collection through
    // ChildOrNew and fills it instead of adding a second one.
    control.AppendChild(m_document.CreateElement(L"ChoiceCollection"));
    return control;
}

XmlNode CLayoutDescriptionWriter::AddBitEnumeratedControl(std::uint32_t controlId, const std::wstring& tag,
                                                          const std::wstring& label) {
    XmlNode control = AddControl(L"FdtBitEnumeratedControl", controlId, tag, label, true);
    control.AppendChild(m_document.CreateElement(L"BitEnumeratorList"));
    return control;
}

XmlNode CLayoutDescriptionWriter::AddButtonControl(std::uint32_t controlId, const std::wstring& tag,
                                                   const std::wstring& label) {
    return AddControl(L"FdtButtonControl", controlId, tag, label, true);
}

XmlNode CLayoutDescriptionWriter::CurrentControlNamed(const wchar_t* element) const {
    // The node is tested before its name is read, as there is no current control before the first
    // AddControl.
    return m_currentControl && m_currentControl.Name() == element ? m_currentControl : XmlNode();
}

bool CLayoutDescriptionWriter::AddChoice(const std::wstring& caption, const std::wstring& tag) {
    const XmlNode control = CurrentControlNamed(L"FdtComboBoxControl");
    // The choice is dropped when, for example, a text control was added after the combo box; the
    // result is the caller's only sign of it.
    if (!control)
        return false;
    AppendChoice(control, caption, tag);
    return true;
}

bool CLayoutDescriptionWriter::AddBitEnumerator(const std::wstring& label, std::uint32_t mask,
                                                const std::wstring& tooltip) {
    const XmlNode control = CurrentControlNamed(L"FdtBitEnumeratedControl");
    if (!control)
        return false;
    // The status is fixed here, while the ControlData builder passes one derived from the bit's
    // status class.
    AppendBitEnumerator(control, label, mask, tooltip, L"ok");
    return true;
}

bool CLayoutDescriptionWriter::SetGroupType(std::int32_t groupType) {
    if (!m_currentControl)
        return false;
    m_currentControl.SetAttribute(L"groupType", Decimal(groupType));
    return true;
}

void CLayoutDescriptionWriter::SetOverwriteSize(std::int32_t width, std::int32_t height) {
    if (!m_currentControl)
        return;
    XmlNode size = m_currentControl.AppendChild(m_document.CreateElement(L"OverwriteSize"));
    // Width 200 with height 0 gives controlWidth alone. The OverwriteSize element itself is
    // written in either case.
    if (width > 0)
        size.SetAttribute(L"controlWidth", Decimal(width));
    if (height > 0)
        size.SetAttribute(L"controlHeight", Decimal(height));
}

void CLayoutDescriptionWriter::SetOverwriteLabelLines(std::int32_t lineCount) {
    if (!m_currentControl)
        return;
    XmlNode lines = m_currentControl.AppendChild(m_document.CreateElement(L"OverwriteLabelLines"));
    // Only 0 is left out; a negative count is written, unlike the dimensions above.
    if (lineCount != 0)
        lines.SetAttribute(L"labelLines", Decimal(lineCount));
}

void CLayoutDescriptionWriter::WriteValidator(const XmlNode& element, std::int32_t kind,
                                              const std::wstring& minimum, const std::wstring& maximum) {
    // A repeated call overwrites type and limits in place, so the element does not collect several
    // validators.
    XmlNode validator = ChildOrNew(element, L"Validator");
    validator.SetAttribute(L"type", kind == 1 ? L"numericRange_double" : L"numericRange");
    validator.SetAttribute(L"min", minimum);
    validator.SetAttribute(L"max", maximum);
}

void CLayoutDescriptionWriter::AppendChoice(const XmlNode& element, const std::wstring& caption,
                                            const std::wstring& tag) {
    // Choices stand in the order of the calls. A ControlData element has no collection at first,
    // so its first choice creates it.
    XmlNode choice = ChildOrNew(element, L"ChoiceCollection")
                         .AppendChild(element.OwnerDocument().CreateElement(L"Choice"));
    choice.SetAttribute(L"caption", caption);
    choice.SetAttribute(L"tag", tag);
}

void CLayoutDescriptionWriter::AppendBitEnumerator(const XmlNode& element, const std::wstring& label,
                                                   std::uint32_t mask, const std::wstring& tooltip,
                                                   const std::wstring& status) {
    XmlNode bit = ChildOrNew(element, L"BitEnumeratorList")
                      .AppendChild(element.OwnerDocument().CreateElement(L"BitEnumerator"));
    bit.SetAttribute(L"label", label);
    // The mask is written in decimal: the bit 0x80 appears as 128.
    bit.SetAttribute(L"value", Decimal(mask));
    bit.SetAttribute(L"tooltip", tooltip);
    bit.SetAttribute(L"status", status);
}

void AddParameterControl(const std::wstring& labelOverride, CParameterBase& parameter,
                         CLayoutDescriptionWriter& writer, std::uint32_t controlId) {
    // Both the class and the kind must say primitive; the null test comes first because the value
    // type is read through this pointer.
    CPrimitiveParameter* primitive = parameter.AsPrimitive();
    if (!primitive || parameter.GetKind() != EPrimitive)
        return;
    // Unsigned form of the id, the same as in the tag of the parameter's ControlData, so the two
    // strings are equal for one parameter.
    const std::wstring tag = std::to_wstring(static_cast<std::uint32_t>(parameter.GetId()));
    const std::wstring label = labelOverride.empty() ? GetLanguageText(parameter.GetLabel()) : labelOverride;
    const std::int32_t type = primitive->GetValueType();
    // The range tests rely on the codes of one family being numbered without foreign codes in
    // between.
    if ((type >= EUInt8 && type <= EUInt32) || (type >= EInt8 && type <= EInt32) || type == EFloat ||
        type == EDouble || type == EAscii) {
        writer.AddTextControl(controlId, tag, label, -1);
    } else if ((type >= EIndex8 && type <= EIndex32) || (type >= EEnum8 && type <= EEnum32)) {
        // The combo box stays without choices here; for enumerations the ControlData builder
        // supplies them.
        writer.AddComboBoxControl(controlId, tag, label);
    } else if (type >= EBitEnum8 && type <= EBitEnum32) {
        // The control must be added before its bits, since AddBitEnumerator accepts them only
        // while this control is the current one.
        writer.AddBitEnumeratedControl(controlId, tag, label);
        if (const auto* bits = dynamic_cast<const CBitEnumParameter*>(primitive))
            for (const auto& bit : bits->GetBits())
                writer.AddBitEnumerator(GetLanguageText(bit->GetLabelKey()), bit->GetValue(),
                                        GetLanguageText(bit->GetHelpKey()));
    } else if (type == EPackedAscii) {
        writer.AddPackedAsciiControl(controlId, tag, label, -1);
    }
}
