#include "framework/foundation/UserDialog.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"

#include <array>
#include <string_view>

namespace {
constexpr wchar_t kMessageTemplate[] =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageType='' messageButtons='' "
    L"messageDefault='' title='' ><TextLine fdt:string=''/></FDTUserMessage></FDT>";

constexpr std::array<std::wstring_view, 4> kMessageTypes = {L"messageExclamation", L"messageInformation",
                                                            L"messageQuestion", L"messageStop"};
constexpr std::array<std::wstring_view, 6> kButtonSets = {
    L"buttonsAbortRetryIgnore", L"buttonsOk",    L"buttonsOkCancel",
    L"buttonsRetryCancel",      L"buttonsYesNo", L"buttonsYesNoCancel"};
// Default buttons are sent by position; answers come back as position + 1,
// with 0 for "nobutton".
constexpr std::array<std::wstring_view, 7> kButtons = {
    L"buttonAbort", L"buttonRetry", L"buttonIgnore", L"buttonOk", L"buttonCancel", L"buttonYes", L"buttonNo"};

template <std::size_t N>
std::wstring_view Name(const std::array<std::wstring_view, N>& names, std::int32_t code,
                       std::wstring_view fallback) {
    return code >= 0 && static_cast<std::size_t>(code) < N ? names[static_cast<std::size_t>(code)] : fallback;
}

std::int32_t AnswerCode(std::wstring_view answer) {
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i] == answer)
            return static_cast<std::int32_t>(i) + 1;
    return CUserDialog::kAnswerNone;
}
} // namespace

std::wstring CUserDialog::BuildMessage(std::int32_t messageType, const std::wstring& title,
                                       const std::wstring& text, std::int32_t buttons,
                                       std::int32_t defaultButton) const {
    const XmlDocument document =
        GetXMLLoader().LoadFromString(kMessageTemplate, false, GetNullNamespaceManager());
    const XmlNode root = document.Node();
    CXMLUtilities::SetNodeValue(root, L"//TextLine/@fdt:string", text);
    CXMLUtilities::SetNodeValue(root, L"//FDTUserMessage/@title", title);
    CXMLUtilities::SetNodeValue(root, L"//FDTUserMessage/@messageType",
                                std::wstring(Name(kMessageTypes, messageType, L"messageInformation")));
    CXMLUtilities::SetNodeValue(root, L"//FDTUserMessage/@messageButtons",
                                std::wstring(Name(kButtonSets, buttons, L"buttonsOk")));
    CXMLUtilities::SetNodeValue(root, L"//FDTUserMessage/@messageDefault",
                                std::wstring(Name(kButtons, defaultButton, L"")));
    return document.Xml();
}

std::int32_t CUserDialog::ShowDialog(std::int32_t messageType, const std::wstring& title,
                                     const std::wstring& text, std::int32_t buttons,
                                     std::int32_t defaultButton) {
    try {
        if (!m_containerServices)
            throw CBaseException(ZELMAR_LOCATION(L"CUserDialog::ShowDialog"), ErrorCode::kClassNotInitialized,
                                 {});
        const std::wstring answer =
            m_containerServices->UserDialog(BuildMessage(messageType, title, text, buttons, defaultButton));
        const XmlDocument document = GetXMLLoader().LoadFromString(answer, false, GetNullNamespaceManager());
        return AnswerCode(CXMLUtilities::GetNodeValue(document.Node(), L"//@resultMessage", true));
    }
    ZELMAR_CATCH_AND_LOG(L"CUserDialog::ShowDialog", {})
    return kAnswerNone;
}
