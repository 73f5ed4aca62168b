/*
 * Swaps brace-wrapped keys in a document's attribute values for texts of the current language, in
 * place.
 */
#include "framework/foundation/Translator.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/LocationTexts.h"

void CTranslator::TranslateAttributeValues(const XmlNode& node) const {
    if (!node)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCTranslator_TranslateAttributeValues),
                             ErrorCode::kInvalidArgument, std::wstring());
    // The query is absolute: the whole document is translated, not only the
    // node's subtree.
    for (const XmlNode& attribute : node.SelectNodes(L"//@*")) {
        const std::wstring value = attribute.Text();
        // The size test comes first because a lone "{" is not a placeholder; "{OK}" has four
        // characters and gives the key "OK".
        if (value.size() < 2 || value.front() != L'{' || value.back() != L'}')
            continue;
        attribute.SetNodeValue(GetLanguageSupport().GetText(value.substr(1, value.size() - 2)));
    }
}
