/*
 * Builds the pages on which a method asks the user to confirm, choose or enter something, and
 * takes the answer back. A constructor does the whole page: it expands the prompt, opens the
 * layout, adds controls and buttons, fills the control data and presets an "ok" response that
 * matches the proposal. Only the two value pages store an answer, in Process; the list page just
 * reads the chosen index. The device-variable page also holds the values lock, can refuse an
 * entry, and records entries into an online data set in the ledger.
 */
#include "DeviceModel/methods/PageBuiltIns.h"

#include "DeviceModel/methods/ILocalVariableAccess.h"
#include "DeviceModel/methods/MethodEnvironment.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/uidescription/LayoutDescriptionWriter.h"
#include "DeviceModel/uidescription/ParameterDescriptionBuilder.h"
#include "ui/text/Conversions.h"
#include "ui/text/StringUtilities.h"

namespace {
// Each tag is used twice, on the control and in the control data, so both places share one
// spelling.
constexpr const wchar_t* kStaticControl = L"static_control";
constexpr const wchar_t* kSelection = L"user_selection";

// Ids are written unsigned: 12 gives "12", and -1 gives "4294967295".
std::wstring IdText(std::int32_t id) {
    return std::to_wstring(static_cast<std::uint32_t>(id));
}

// The bytes the parameter holds; empty when it holds none.
COnlineValueLedger::Bytes RawValue(CPrimitiveParameter& parameter) {
    // The bytes are copied, so they outlast a later store into the parameter.
    CValueWrapper* wrapper = parameter.GetValueWrapper();
    const BYTE* held = wrapper ? wrapper->GetRawData(CValueWrapper::kWholeValue) : nullptr;
    return held ? COnlineValueLedger::Bytes(held, held + wrapper->GetSize(CValueWrapper::kWholeValue))
                : COnlineValueLedger::Bytes();
}

// The value a page proposes, without the padding of a display width: an
// answer left as proposed must be taken as it reads.
std::wstring PresetText(CParameterBase& parameter) {
    return CStringUtilities::Trim(CParameterDescriptionBuilder::DisplayText(parameter));
}
} // namespace

CBuiltInAcknowledge::CBuiltInAcknowledge(const std::wstring& captionKey, CMethodEnvironment* environment,
                                         ILocalVariableAccess* variables, const std::wstring& text,
                                         std::vector<std::int32_t> ids, bool withCancel)
    : CBuiltInUIBase(captionKey), CBuiltInEmbedVarBase(environment, variables, std::move(ids)) {
    const std::wstring pageText = StripLeadingLineBreak(ExpandMessage(text));
    CLayoutDescriptionWriter writer = BeginLayout();
    // The layout's text stays empty; the message travels as the label in the control data below.
    writer.AddStaticTextControl(2, kStaticControl, L"");
    writer.SetOverwriteSize(400, 100);
    AddButton(writer, 3, true);
    // CBuiltInPutMessage passes false here, so its page has the OK button alone.
    if (withCancel)
        AddButton(writer, 4, false);
    ControlData().SetAttribute(L"tag", kStaticControl);
    ControlData().SetAttribute(L"label", pageText);
    PresetResponse(L"ok");
}

CBuiltInSelectFromList::CBuiltInSelectFromList(const std::wstring& captionKey,
                                               CMethodEnvironment* environment,
                                               ILocalVariableAccess* variables, const std::wstring& prompt,
                                               std::vector<std::int32_t> ids, const std::wstring& choices)
    : CBuiltInUIBase(captionKey), CBuiltInEmbedVarBase(environment, variables, std::move(ids)) {
    const std::wstring promptText = StripLeadingLineBreak(ExpandMessage(prompt));
    CLayoutDescriptionWriter writer = BeginLayout();
    writer.AddComboBoxControl(2, kSelection, promptText);
    writer.SetOverwriteLabelLines(LineCount(promptText));
    // Numbers only the pieces added, so empty ones leave no gap: "A;;B" gives A index 0 and B
    // index 1.
    std::uint32_t index = 0;
    std::size_t begin = 0;
    while (begin <= choices.size()) {
        // Without a further ";" find returns npos, which min turns into the text's length, so the
        // last piece needs no closing ";".
        const std::size_t end = std::min(choices.find(L';', begin), choices.size());
        if (end > begin)
            writer.AddChoice(choices.substr(begin, end - begin), std::to_wstring(index++));
        // After the last piece begin is size + 1 and the loop ends; an empty list passes once and
        // adds nothing.
        begin = end + 1;
    }
    AddButton(writer, 3, true);
    AddButton(writer, 4, false);
    ControlData().SetAttribute(L"tag", kSelection);
    // Proposes the first choice; the preset response carries the same index.
    ControlData().SetAttribute(L"value", L"0");
    const std::wstring tag = kSelection;
    const std::wstring value = L"0";
    PresetResponse(L"ok", &tag, &value);
}

std::uint32_t CBuiltInSelectFromList::GetSelection() const {
    // The index counts the non-empty choices as the constructor numbered them, not positions in
    // the raw list.
    return CConversions::to_uint(AnswerValue(L"//Value/@value").c_str(), 10);
}

CBuiltInGetDevVarValue::CBuiltInGetDevVarValue(const std::wstring& captionKey,
                                               CMethodEnvironment* environment,
                                               ILocalVariableAccess* variables, const std::wstring& prompt,
                                               std::vector<std::int32_t> ids, CPrimitiveParameter& parameter,
                                               EntryCheck check)
    : CBuiltInGetParameterValue(captionKey, parameter),
      CBuiltInEmbedVarBase(environment, variables, std::move(ids)), m_check(std::move(check)) {
    const std::wstring promptText = StripLeadingLineBreak(ExpandMessage(prompt));
    CLayoutDescriptionWriter writer = BeginLayout();
    // Declared outside the block because PresetResponse needs the text after the lock is released.
    std::wstring value;
    {
        // The page shows the value as it is now: read under the lock the
        // frame's thread types values under.
        const CriticalSectionGuard values(ValuesLock());
        AddParameterControl(promptText, parameter, writer, 3);
        FillControlData(parameter);
        value = PresetText(parameter);
    }
    AddButton(writer, 4, true);
    AddButton(writer, 5, false);
    // The page asks the user for the value, so its edit is open even for a
    // parameter the views show read-only: the answer goes into the data set
    // only, never to the device.
    if (ControlData().GetAttribute(L"enabled"))
        ControlData().SetAttribute(L"enabled", L"1");
    ControlData().SetAttribute(L"label", prompt);
    const std::wstring tag = IdText(parameter.GetId());
    PresetResponse(L"ok", &tag, &value);
}

void CBuiltInGetDevVarValue::Process() {
    // Read, stored and told in one hold: no other edit of it falls between.
    const CriticalSectionGuard values(ValuesLock());
    // Taken before StoreAnswer overwrites them; the ledger needs the bytes the entry hid.
    COnlineValueLedger::Bytes before = RawValue(m_parameter);
    // Needed only when a check could refuse the entry, since only then is it put back.
    const float beforeFloat = m_check ? m_parameter.GetFloat() : 0.0f;
    StoreAnswer(m_parameter);
    if (m_resultCode != kResultStored)
        return;
    // The check sees the value as the parameter holds it after storing, not the text typed; an
    // empty reason accepts it.
    if (std::wstring reason = m_check ? m_check(m_parameter.GetFloat()) : std::wstring(); !reason.empty()) {
        // Put back under the same hold of the lock, so no other holder sees the refused value.
        m_parameter.SetFloat(beforeFloat);
        RefuseAnswer(std::move(reason));
        return;
    }
    // An entry into the online set is the method's store: its commands carry
    // it, and it gives way to what it hid when the run ends before a reply
    // told the value.
    IVirtualMemory* dataSet = m_parameter.GetDataSet();
    // An entry into an offline set, or into a parameter without a data set, leaves no ledger
    // record.
    if (dataSet && dataSet->IsOnline())
        m_environment->GetParameters()->GetOnlineValueLedger().EnteredInMethod(m_parameter.GetId(),
                                                                               std::move(before));
}

CBuiltInGetLocalVarValue::CBuiltInGetLocalVarValue(const std::wstring& captionKey,
                                                   CMethodEnvironment* environment,
                                                   ILocalVariableAccess* variables,
                                                   const std::wstring& prompt, std::vector<std::int32_t> ids,
                                                   const std::wstring& name)
    : CBuiltInUIBase(captionKey), CBuiltInEmbedVarBase(environment, variables, std::move(ids)),
      m_variable(variables ? variables->GetVariable(name) : nullptr) {
    const std::wstring promptText = StripLeadingLineBreak(ExpandMessage(prompt));
    CLayoutDescriptionWriter writer = BeginLayout();
    writer.AddStaticTextControl(2, kStaticControl, promptText);
    std::wstring tag = L"0";
    std::wstring value;
    // For an unknown name the page has only the prompt and the buttons, and its response carries
    // tag "0" with an empty value.
    if (m_variable) {
        tag = IdText(m_variable->GetId());
        value = PresetText(*m_variable);
        CPrimitiveParameter* primitive = m_variable->AsPrimitive();
        // Relies on the order of the value types: those before EEnum8 get the numeric control,
        // while the rest, and variables that are not primitive, get a text control.
        if (primitive && primitive->GetValueType() < EEnum8) {
            // The layout writer has no numeric control of its own.
            XmlNode numeric = m_page.CreateElement(L"FdtNumericControl");
            m_page.SelectSingleNode(L"//GenericView").AppendChild(numeric);
            // The same control id as in the text branch, so the buttons follow as 4 and 5 either
            // way.
            numeric.SetAttribute(L"controlId", L"3");
            numeric.SetAttribute(L"label", name);
            numeric.SetAttribute(L"tag", tag);
        } else {
            writer.AddTextControl(3, tag, name, -1);
        }
        FillControlData(*m_variable);
        // Must come after FillControlData; the control itself already shows the variable's name,
        // and the prompt stands in the static text.
        ControlData().SetAttribute(L"label", L"");
    }
    AddButton(writer, 4, true);
    AddButton(writer, 5, false);
    PresetResponse(L"ok", &tag, &value);
}

void CBuiltInGetLocalVarValue::Process() {
    // Set first so that a page for an unknown name ends as refused; for a known one StoreAnswer
    // decides.
    m_resultCode = kResultRefused;
    if (m_variable)
        StoreAnswer(*m_variable);
}
