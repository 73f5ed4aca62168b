#pragma once
// Replaces placeholders in generated documents: every attribute of the
// node's whole document whose value is "{key}" gets the current language's
// text of the key (a key without text becomes "##key").
// Thread: stateless; the document is used by one thread at a time.
#include "platform/xml/XmlNode.h"

class CTranslator {
public:
    virtual ~CTranslator() = default;
    // 551 for an empty node; DOM failures pass on as ComError.
    void TranslateAttributeValues(const XmlNode& node) const;
};
