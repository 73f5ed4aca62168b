#pragma once
// CommunicationRequest: one read, write or command request of the DTM core
// for the communication service. A value.
// Thread: built on the DTM core's thread, handled on its worker thread.
#include <cstdint>
#include <string>

struct CommunicationRequest {
    enum Type : std::int32_t { kRead = 0, kWrite = 1, kCommand = 2 };

    CommunicationRequest(std::int32_t type, std::int32_t parameterId, std::wstring callerText)
        : type(type), callerText(std::move(callerText)), parameterId(parameterId) {}
    CommunicationRequest(std::int32_t type, std::wstring commandText, std::wstring callerText)
        : type(type), callerText(std::move(callerText)), commandText(std::move(commandText)) {}

    std::int32_t type;
    std::wstring callerText;
    // For kCommand: XML text with a CommandIdentifier element.
    std::wstring commandText;
    std::int32_t parameterId = -1;
};
