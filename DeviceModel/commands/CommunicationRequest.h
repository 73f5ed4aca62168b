#pragma once
// CommunicationRequest: one read, write or command request of the DTM core
// for the communication service. A value.
// Thread: built on the DTM core's thread, handled on its worker thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CommunicationRequest {
    enum Type : std::int32_t { kRead = 0, kWrite = 1, kCommand = 2 };
    // Parameter id -> the value bytes a request carries.
    using Values = std::map<std::int32_t, std::vector<unsigned char>>;

    CommunicationRequest(std::int32_t type, std::int32_t parameterId, std::wstring callerText)
        : type(type), callerText(std::move(callerText)), parameterId(parameterId) {}
    CommunicationRequest(std::int32_t type, std::wstring commandText, std::wstring callerText)
        : type(type), callerText(std::move(callerText)), commandText(std::move(commandText)) {}

    std::int32_t type;
    std::wstring callerText;
    // For kCommand: XML text with a CommandIdentifier element.
    std::wstring commandText;
    std::int32_t parameterId = -1;
    // For kWrite: what its request sends for these values in place of what
    // the data set holds when it is assembled, on every try.
    Values values;
};
