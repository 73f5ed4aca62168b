/*
 * Keeps one dialogue page in a single XML document that is first the question and then, once
 * ApplyResponse has swapped it, the answer. Storing, refusing and showing a refusal therefore all
 * work on the document that came back, and need an answer to have been applied first. A refusal is
 * held in members beside the document until the page is shown again or a later entry is stored.
 * The second half turns message text with embedded keys into plain text, looking up each key by
 * position in the id list or by variable name.
 */
#include "DeviceModel/methods/BuiltInUIBase.h"

#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/methods/ILocalVariableAccess.h"
#include "DeviceModel/methods/MethodEnvironment.h"
#include "DeviceModel/methods/MethodExceptions.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/uidescription/LayoutDescriptionWriter.h"
#include "DeviceModel/uidescription/ParameterDescriptionBuilder.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "ui/text/Conversions.h"

#include <algorithm>
#include <exception>

namespace {

constexpr std::uint32_t kOnlineParameters = 2;
// The line that tells why an entry was refused; past every control a page adds itself.
constexpr wchar_t kRefusalLine[] = L"9";

struct AnswerWord {
    const wchar_t* clicked;
    std::int32_t code;
};
// Compared with exact case: "No" gives kAnswerNo, while "OK" matches no entry and ends as
// kAnswerOther.
constexpr AnswerWord kAnswerWords[] = {
    {L"cancel", CBuiltInUIBase::kAnswerCancel},
    {L"ok", CBuiltInUIBase::kAnswerOk},
    {L"yes", CBuiltInUIBase::kAnswerYes},
    {L"No", CBuiltInUIBase::kAnswerNo},
};

std::wstring Trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return L"";
    // The early return guarantees that a last visible character exists here. For " ab " first is 1
    // and last is 2, so two characters are kept.
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

} // namespace

// Loading the template here gives derived constructors the elements that ControlData() and
// Response() look up.
CBuiltInUIBase::CBuiltInUIBase(std::wstring captionKey) : m_captionKey(std::move(captionKey)) {
    m_page.LoadXml(kPageTemplate);
}

CBuiltInUIBase::~CBuiltInUIBase() = default;

void CBuiltInUIBase::ApplyResponse(const std::wstring& answer) {
    // Parsed into a local first, so a text that throws here has touched neither m_page nor
    // m_answerCode.
    XmlDocument document = GetXMLLoader().LoadFromString(answer, false, GetNullNamespaceManager());
    m_page = document;
    std::int32_t code = kAnswerOther;
    // The first clicked attribute anywhere in the answer counts; without one the code stays
    // kAnswerOther.
    if (const XmlNode clicked = m_page.SelectSingleNode(L"//@clicked")) {
        const std::wstring value = clicked.Text();
        for (const AnswerWord& word : kAnswerWords)
            if (value == word.clicked)
                code = word.code;
    }
    m_answerCode = code;
}

// Removes one break at most: two leading breaks leave one.
std::wstring CBuiltInUIBase::StripLeadingLineBreak(const std::wstring& text) {
    return text.starts_with(L'\n') ? text.substr(1) : text;
}

// Counts breaks plus one, so an empty text is one line and "a\n" is two.
std::int32_t CBuiltInUIBase::LineCount(const std::wstring& text) {
    return 1 + static_cast<std::int32_t>(std::count(text.begin(), text.end(), L'\n'));
}

CLayoutDescriptionWriter CBuiltInUIBase::BeginLayout() {
    CLayoutDescriptionWriter writer(m_page);
    writer.AddGenericView(1, 0, false, 0);
    writer.AddCaptionControl(1, Trimmed(GetLanguageText(m_captionKey)));
    return writer;
}

void CBuiltInUIBase::AddButton(CLayoutDescriptionWriter& writer, std::uint32_t controlId, bool ok) {
    // The untranslated words are the ones kAnswerWords maps to codes; only the label follows the
    // language.
    writer.AddButtonControl(controlId, ok ? L"ok" : L"cancel",
                            GetLanguageText(ok ? L"METHOD_LABEL_OK" : L"METHOD_LABEL_CANCEL"));
    writer.SetGroupType(1);
}

void CBuiltInUIBase::PresetResponse(const wchar_t* clicked, const std::wstring* tag,
                                    const std::wstring* value) {
    const XmlNode response = Response();
    response.SetAttribute(L"clicked", clicked);
    // Either a tag or a value is enough to create the Value child; the one not given is left out
    // as an attribute.
    if (!tag && !value)
        return;
    XmlNode entry = response.AppendChild(m_page.CreateElement(L"Value"));
    if (tag)
        entry.SetAttribute(L"tag", *tag);
    if (value)
        entry.SetAttribute(L"value", *value);
}

// A missing node and an empty value look the same to the caller.
std::wstring CBuiltInUIBase::AnswerValue(const wchar_t* path) const {
    const XmlNode value = m_page.SelectSingleNode(path);
    return value ? value.Text() : L"";
}

void CBuiltInUIBase::FillControlData(CParameterBase& parameter) {
    const XmlNode element = ControlData();
    CParameterDescriptionBuilder(nullptr).DescribeParameter(element, parameter);
    // Set after the description, so the mark holds whatever the description wrote.
    element.SetAttribute(L"modified", L"0");
}

void CBuiltInUIBase::StoreAnswer(CParameterBase& parameter) {
    std::wstring errorText;
    const std::wstring typed = AnswerValue(L"//Response/Value/@value");
    if (!parameter.SetFromEngineeringValue(typed, errorText)) {
        RefuseAnswer(std::move(errorText));
        return;
    }
    m_resultCode = kResultStored;
    // Clears what an earlier refused round left, so a stored entry reports no reason.
    m_refusal.clear();
    m_refusedText.clear();
}

// Also overrides a result 0 from StoreAnswer when a later check rejects the stored value. The
// typed text is read from the answer still in m_page.
void CBuiltInUIBase::RefuseAnswer(std::wstring reason) {
    m_resultCode = kResultRefused;
    m_refusal = std::move(reason);
    m_refusedText = AnswerValue(L"//Response/Value/@value");
}

void CBuiltInUIBase::ShowRefusal() {
    const XmlNode data = ControlData();
    data.SetAttribute(L"value", m_refusedText);
    data.SetAttribute(L"semanticError", m_refusal);
    data.SetAttribute(L"modified", L"1");
    const XmlNode view = m_page.SelectSingleNode(L"//GenericView");
    if (!view)
        return;
    XmlNode line =
        m_page.SelectSingleNode(std::wstring(L"//FdtStaticTextControl[@controlId='") + kRefusalLine + L"']");
    // A page refused twice already has the line; reusing it keeps the control id unique and
    // replaces only the reason.
    if (!line) {
        line = m_page.CreateElement(L"FdtStaticTextControl");
        line.SetAttribute(L"controlId", kRefusalLine);
        view.InsertBefore(line, view.SelectSingleNode(L"FdtButtonControl"));
    }
    line.SetAttribute(L"label", m_refusal);
}

std::wstring CBuiltInEmbedVarBase::ExpandMessage(const std::wstring& text) const {
    std::wstring result;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t percent = text.find(L'%', begin);
        // A mark that is not found passes npos on to close, so one test covers all three and the
        // rest is copied literally.
        const std::size_t open = percent == std::wstring::npos ? percent : text.find(L'{', percent + 1);
        const std::size_t close = open == std::wstring::npos ? open : text.find(L'}', open + 1);
        if (close == std::wstring::npos) {
            result += text.substr(begin);
            return result;
        }
        const std::wstring format = text.substr(percent + 1, open - percent - 1);
        // In "50% of %{0}" the first percent is at 2 and the brace at 8, so the format " of %"
        // holds another percent. "50%" is copied and the scan resumes at 3.
        if (!format.empty() && format.find(L'%') != std::wstring::npos) {
            // Of two percent signs before a brace the first stays literal.
            result += text.substr(begin, percent - begin + 1);
            begin = percent + 1;
            continue;
        }
        result += text.substr(begin, percent - begin);
        // For "PV %{0} ok" percent is 3, open 4 and close 6: the key is "0" and the scan goes on
        // at 7. Inserted text is not scanned again.
        result += ResolveKey(text.substr(open + 1, close - open - 1));
        begin = close + 1;
    }
}

std::wstring CBuiltInEmbedVarBase::ResolveKey(const std::wstring& key) const {
    std::uint32_t index = 0;
    bool numeric = true;
    try {
        index = CConversions::to_uint(key.c_str(), 10);
    } catch (const std::exception&) {
        // A failed conversion is no error here: it marks the key as a variable name.
        numeric = false;
    }
    if (numeric)
        return ParameterText(index);
    // Without variable access every name counts as unknown.
    CParameterBase* variable = m_variables ? m_variables->GetVariable(key) : nullptr;
    if (!variable)
        throw invalid_message_exception();
    try {
        return CParameterDescriptionBuilder::DisplayText(*variable);
    } catch (...) {
        throw invalid_message_exception();
    }
}

CriticalSection& CBuiltInEmbedVarBase::ValuesLock() const {
    if (!m_environment)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, L"");
    return m_environment->ValuesLock();
}

std::wstring CBuiltInEmbedVarBase::ParameterText(std::uint32_t index) const {
    // This check stays outside the try below, whose catch would turn the error into
    // invalid_message_exception.
    if (!m_environment)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCBuiltInPutMessage_ExpandMessage),
                             ErrorCode::kClassNotInitialized, L"");
    // With two ids the keys 0 and 1 are valid and 2 throws.
    if (index >= m_ids.size())
        throw invalid_message_exception();
    const std::int32_t id = m_ids[index];
    try {
        IParameters* parameters = m_environment->GetParameters();
        IVirtualMemory* online = parameters ? parameters->GetMemory(kOnlineParameters) : nullptr;
        CParameterBase* parameter = online ? online->GetParameter(id) : nullptr;
        if (!parameter)
            throw invalid_message_exception();
        // Without the flag or a communication the text shows the value the data set already holds.
        if (m_readFromDevice && m_environment->GetCommunication())
            m_environment->GetCommunication()->ReadParameter(id);
        // Under the lock the frame's thread types values under; the read
        // above waits for the device without it.
        const CriticalSectionGuard values(ValuesLock());
        // The text is complete before the guard releases the lock.
        return CParameterDescriptionBuilder::DisplayText(*parameter);
    } catch (...) {
        throw invalid_message_exception();
    }
}
