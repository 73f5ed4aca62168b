#pragma once
// The FDT CommunicationError document: written for the frame when a request
// fails, and recognised in the frame's answers.
// Thread: any (loads go through the process-wide loader).
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <string>

// The document's XML text; errorCode and descriptor become attributes only
// when they are not empty.
std::wstring CreateCommunicationErrorDocument(std::int32_t communicationError, const std::wstring& tag,
                                              const std::wstring& errorCode, const std::wstring& descriptor);
// Whether the response holds an fdt:CommunicationError element. A text that
// does not parse throws 526.
bool IsCommunicationErrorDocument(const std::wstring& xml);
// The same for a response already loaded.
bool IsCommunicationErrorDocument(const XmlDocument& document);
// The error the document's CommunicationError element names ("timeout", say);
// empty when it holds none or names none.
std::wstring CommunicationErrorOf(const XmlDocument& document);
