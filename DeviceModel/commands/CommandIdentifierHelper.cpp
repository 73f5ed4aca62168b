/*
 * Pulls the two numbers out of a request's XML by XPath, finding the element at any depth and
 * reading its attributes relative to it.
 */
#include "DeviceModel/commands/CommandIdentifierHelper.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "ui/text/Conversions.h"

void CCommandIdentifierHelper::Parse(const std::wstring& text) {
    const XmlDocument document = GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
    const XmlNode element = document.SelectSingleNode(L"//CommandIdentifier");
    if (!element)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidXPath, L"CommandIdentifier");
    const auto number = [&element](const wchar_t* query) {
        return static_cast<std::int32_t>(
            CConversions::to_uchar(CXMLUtilities::GetNodeValue(element, query, false), 10));
    };
    // The command number waits in a local until the transaction number has converted too, so a bad
    // attribute throws with both members still as they were.
    const std::int32_t commandNumber = number(L"./@commandNumber");
    m_transactionNumber = number(L"./@commandTransaction");
    m_commandNumber = commandNumber;
}
