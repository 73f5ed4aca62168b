/*
 * Turns a message into an XML document, passes it to the container services and, for a question,
 * turns the XML answer into a button code. Both ShowDialog overloads go through FillMessage, which
 * starts from a template, sets its attributes and validates the result before anything is sent.
 * They differ in how they fail: the one with buttons logs the failure and answers kAnswerNone, the
 * other lets exceptions out.
 */
#include "framework/foundation/UserDialog.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "ui/text/FdtEnumerations.h"

namespace {
// The empty attributes are the places that FillMessage fills; this template names no buttons, so
// it must be used with a Buttons value.
constexpr wchar_t kMessageTemplate[] =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageType='' messageButtons='' "
    L"messageDefault='' title='' ><TextLine fdt:string=''/></FDTUserMessage></FDT>";
constexpr wchar_t kInformationTemplate[] =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageType='' messageButtons='buttonsOk' "
    L"messageDefault='buttonOk' title='' ><TextLine fdt:string=''/></FDTUserMessage></FDT>";

// The template filled through the DOM, so that any text arrives as it was;
// the buttons only when given.
struct Buttons {
    std::int32_t set;
    std::int32_t defaultButton;
};

std::wstring FillMessage(const wchar_t* messageTemplate, std::int32_t messageType, const std::wstring& title,
                         const std::wstring& text, const Buttons* buttons) {
    // Loaded without validation, because the template is complete only after the attributes below
    // are set.
    const XmlDocument document =
        GetXMLLoader().LoadFromString(messageTemplate, false, GetNullNamespaceManager());
    const XmlNode root = document.Node();
    CXMLUtilities::SetNodeValue(root, L"//TextLine/@fdt:string", text);
    CXMLUtilities::SetNodeValue(root, L"//FDTUserMessage/@title", title);
    CXMLUtilities::SetNodeValue(root, L"//FDTUserMessage/@messageType", MessageTypeToString(messageType));
    // Without buttons the template's own values stay, which for kInformationTemplate are buttonsOk
    // and buttonOk.
    if (buttons) {
        CXMLUtilities::SetNodeValue(root, L"//FDTUserMessage/@messageButtons",
                                    MessageButtonsToString(buttons->set));
        CXMLUtilities::SetNodeValue(root, L"//FDTUserMessage/@messageDefault",
                                    MessageButtonToString(buttons->defaultButton));
    }
    std::wstring xml = document.Xml();
    // Checks the very string that is returned; a failure throws, so an invalid message never
    // reaches the frame.
    GetXMLLoader().Validate(ZELMAR_LOCATION(LocationText::kCUserDialog_ShowDialog), xml, true);
    return xml;
}
} // namespace

// Default buttons and answers are numbered differently: 4 passed as defaultButton is
// kDefaultCancel, while 4 returned is kAnswerOk. Compare the result with the kAnswer constants
// only.
std::int32_t CUserDialog::ShowDialog(std::int32_t messageType, const std::wstring& title,
                                     const std::wstring& text, std::int32_t buttons,
                                     std::int32_t defaultButton) {
    const Buttons choice{buttons, defaultButton};
    try {
        // Thrown inside the try, so missing container services end as a logged failure and
        // kAnswerNone, like any other error here.
        if (!m_containerServices)
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCUserDialog_ShowDialog),
                                 ErrorCode::kClassNotInitialized, {});
        const std::wstring answer =
            m_containerServices->UserDialog(FillMessage(kMessageTemplate, messageType, title, text, &choice));
        const XmlDocument document = GetXMLLoader().LoadFromString(answer, false, GetNullNamespaceManager());
        // Preset, so that kAnswerNone is returned if the conversion leaves the variable untouched.
        std::int32_t button = kAnswerNone;
        StringToMessageButton(CXMLUtilities::GetNodeValue(document.Node(), L"//@resultMessage", true),
                              button);
        return button;
    }
    ZELMAR_CATCH_AND_LOG(L"CUserDialog::ShowDialog", {})
    return kAnswerNone;
}

// There is no try here: missing services, a failed validation and an error from the frame all
// reach the caller.
void CUserDialog::ShowDialog(std::int32_t messageType, const std::wstring& title, const std::wstring& text) {
    if (!m_containerServices)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCUserDialog_ShowDialog),
                             ErrorCode::kClassNotInitialized, {});
    m_containerServices->UserDialog(FillMessage(kInformationTemplate, messageType, title, text, nullptr));
}
