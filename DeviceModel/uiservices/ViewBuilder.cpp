/*
 * Turns a control list, or one view of a layout, into a ViewData document. Both GetViewData forms
 * walk their tags, let AppendControl add XML text for each, and pass the joined text to Finish,
 * which parses it, translates it and remembers it. A tag that fails as a parameter is retried as a
 * method name; an exception from that second attempt ends the whole build with the empty document.
 * The data set is shared with the description builder, so both must be switched together through
 * SetDataSet.
 */
#include "DeviceModel/uiservices/ViewBuilder.h"

#include "DeviceModel/methods/IMethod.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/uidescription/IParameterDescriptionBuilder.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/Translator.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "ui/text/Conversions.h"

#include <algorithm>
#include <cwctype>
#include <stdexcept>

namespace {

// MethodPlaceholder fills this in through the parsed document instead of pasting text, so a label
// containing a quote or an ampersand cannot break the markup.
constexpr const wchar_t* kMethodTemplate = L"<ControlData tag='' label='' name='' tooltip='' />";
constexpr const wchar_t* kBuildFailed = L"Error in GetViewData()";

// The id is compared as unsigned text: a viewId of -1 looks for '4294967295'.
std::wstring ViewQuery(std::int32_t viewId) {
    return L"//UILayoutDescription/ApplicationArea/GenericView[@viewId='" +
           std::to_wstring(static_cast<std::uint32_t>(viewId)) + L"']";
}

} // namespace

CViewBuilder::CViewBuilder(IParameterDescriptionBuilder* builder, IOperations* operations,
                           IVirtualMemory* dataSet)
    : m_dataSet(dataSet), m_builder(builder), m_operations(operations) {
    if (m_builder)
        m_builder->SetDataSet(dataSet);
}

void CViewBuilder::SetDataSet(IVirtualMemory* dataSet) {
    m_dataSet = dataSet;
    // A builder swapped in by SetParameterDescriptionBuilder receives the data set only at the
    // next call here.
    if (m_builder)
        m_builder->SetDataSet(dataSet);
}

std::uint32_t CViewBuilder::ParseTag(const std::wstring& tag) {
    // all_of is true for an empty string, hence the separate test. Signs, blanks and letters are
    // refused too; AppendControl relies on this exception to recognise a method name.
    if (tag.empty() || !std::all_of(tag.begin(), tag.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        throw std::invalid_argument("tag is not an unsigned decimal number");
    return CConversions::to_uint(tag.c_str(), 10);
}

std::wstring CViewBuilder::GetViewData(const std::wstring& controlList) {
    try {
        // The flag is written as 0 because the controls have not been looked at yet; it is
        // overwritten below once the loop has seen them.
        std::wstring raw = L"<ViewData preEditActionFlag='0'>";
        bool preEditFlag = false;
        const XmlDocument list = GetXMLLoader().LoadFromString(controlList, true, GetNullNamespaceManager());
        for (const XmlNode& control : list.SelectNodes(L"/ListOfControls/Control"))
            AppendControl(raw, control.GetAttribute(L"tag").value_or(L""), true, &preEditFlag);
        raw += L"</ViewData>";
        XmlDocument document;
        // The descriptions are pasted in as text, so a single malformed one makes the whole
        // document unparsable and the answer empty.
        if (!document.LoadXml(raw))
            throw std::runtime_error("ViewData does not parse");
        CXMLUtilities::SetAttributeValue(document.Node(), L"//ViewData", L"preEditActionFlag",
                                         preEditFlag ? L"1" : L"0");
        return Finish(document.DocumentElement().Xml());
    }
    ZELMAR_CATCH_AND_LOG(L"CViewBuilder::GetViewData", kBuildFailed)
    return kEmptyViewData;
}

bool CViewBuilder::HasPreEditAction(const std::wstring& controlList) {
    try {
        const XmlDocument list = GetXMLLoader().LoadFromString(controlList, true, GetNullNamespaceManager());
        for (const XmlNode& control : list.SelectNodes(L"/ListOfControls/Control")) {
            // The inner try keeps a failing tag from ending the search: the remaining controls are
            // still examined, and the first hit answers true.
            try {
                // ParseTag returns an unsigned number, which selects the private overload for a
                // single parameter.
                if (HasPreEditAction(ParseTag(control.GetAttribute(L"tag").value_or(L""))))
                    return true;
            } catch (...) {
                // A method button or an unknown id has no pre-edit action.
            }
        }
    }
    ZELMAR_CATCH_AND_LOG(L"CViewBuilder::HasPreEditAction", L"Error in HasPreEditAction()")
    return false;
}

std::wstring CViewBuilder::GetViewData(const std::wstring& layout, std::int32_t viewId) {
    try {
        std::wstring raw = L"<ViewData>";
        const XmlDocument document = GetXMLLoader().LoadFromString(layout, false, GetNullNamespaceManager());
        // A layout without this view is no error: the result is a ViewData element with no
        // controls.
        if (const XmlNode view = document.SelectSingleNode(ViewQuery(viewId))) {
            // The leading dot confines the search to this view. Tags count at any depth and on any
            // element, and a tag used twice yields two entries.
            for (const XmlNode& tag : view.SelectNodes(L".//@tag")) {
                bool enabled = true;
                bool validEnabled = true;
                try {
                    // The parent of an attribute node is its element, so this reads the enabled
                    // attribute beside the tag. A missing or empty one leaves the control enabled.
                    const std::wstring text =
                        tag.SelectSingleNode(L"..").GetAttribute(L"enabled").value_or(L"");
                    if (!text.empty())
                        enabled = CConversions::to_bool(text);
                } catch (...) {
                    // With an unreadable enabled value the tag is not tried as a parameter, only
                    // as a method name.
                    validEnabled = false;
                }
                const std::wstring tagText = tag.Text();
                // The null pointer skips the pre-edit check; this form's ViewData carries no
                // preEditActionFlag.
                if (validEnabled)
                    AppendControl(raw, tagText, enabled, nullptr);
                else if (m_operations)
                    raw += MethodPlaceholder(tagText);
            }
        }
        raw += L"</ViewData>";
        return Finish(raw);
    }
    ZELMAR_CATCH_AND_LOG(L"CViewBuilder::GetViewData", kBuildFailed)
    return kEmptyViewData;
}

void CViewBuilder::AppendControl(std::wstring& raw, const std::wstring& tag, bool enabled,
                                 bool* preEditFlag) {
    // Filled inside the try and appended after it, so a failing builder leaves nothing
    // half-written in raw.
    std::wstring description;
    try {
        const std::uint32_t id = ParseTag(tag);
        // Once one control has set the flag, later ones are not checked. The lookup runs inside
        // the try, so if it throws, the tag goes the method way as well.
        if (preEditFlag && !*preEditFlag)
            *preEditFlag = HasPreEditAction(id);
        // Thrown to reach the handler below: without a builder, each tag is treated as a method
        // name.
        if (!m_builder)
            throw std::logic_error("no parameter description builder");
        description = m_builder->GetParameterDescription(id, enabled);
    } catch (...) {
        // Not a parameter: a method button, whose lookup failure ends the build.
        if (tag.empty())
            return;
        // This runs inside the handler, so an exception from the lookup passes to GetViewData.
        // Without operations the control is dropped.
        if (m_operations)
            raw += MethodPlaceholder(tag);
        return;
    }
    raw += description;
}

bool CViewBuilder::HasPreEditAction(std::uint32_t parameterId) const {
    if (!m_dataSet)
        return false;
    CParameterBase* parameter = m_dataSet->GetParameter(static_cast<std::int32_t>(parameterId));
    CPrimitiveParameter* primitive = parameter ? parameter->AsPrimitive() : nullptr;
    // Only a primitive parameter can have a pre-edit action; zero or a negative number counts as
    // none.
    return primitive && primitive->GetPreEditAction() > 0;
}

std::wstring CViewBuilder::MethodPlaceholder(const std::wstring& tag) const {
    // m_operations must not be null here; both callers test it first. An unknown name that returns
    // null adds nothing to the view.
    IMethod* method = m_operations->GetMethodByName(tag);
    if (!method)
        return {};
    XmlDocument document;
    document.LoadXml(kMethodTemplate);
    const XmlNode root = document.Node();
    CXMLUtilities::SetAttributeValue(root, L"//ControlData", L"tag", tag);
    CXMLUtilities::SetAttributeValue(root, L"//ControlData", L"label", GetLanguageText(method->GetLabel()));
    CXMLUtilities::SetAttributeValue(root, L"//ControlData", L"name", L"");
    // A method without a help key gets an empty tooltip, with no language lookup.
    const std::wstring helpKey = method->GetHelp();
    CXMLUtilities::SetAttributeValue(root, L"//ControlData", L"tooltip",
                                     helpKey.empty() ? std::wstring() : GetLanguageText(helpKey));
    // The one attribute set here that the template does not already contain.
    CXMLUtilities::SetAttributeValue(root, L"//ControlData", L"onlineMethod", L"1");
    return document.DocumentElement().Xml();
}

std::wstring CViewBuilder::Finish(const std::wstring& raw) {
    XmlDocument document;
    if (!document.LoadXml(raw))
        throw std::runtime_error("ViewData does not parse");
    CTranslator().TranslateAttributeValues(document.DocumentElement());
    // Stored only after parsing and translation have succeeded, so a failed build leaves the
    // previous pair in place. The raw text still has its untranslated "{key}" values.
    m_lastRawViewData = raw;
    m_lastViewData = document.DocumentElement().Xml();
    return m_lastViewData.empty() ? std::wstring(kEmptyViewData) : m_lastViewData;
}
