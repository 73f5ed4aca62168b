#pragma once
// CHARTBuiltInLibrary: the built-in library of a HART method: the page
// built-ins of the base, the send built-ins with the method's masks, and a
// page that shows the text of a command's response code.
// CBuiltInDisplayResponseStatus: that page.
// Thread: the DTM core's worker thread (answers as in the base).
// Owner: the method (CHARTMethodBase).
#include "DeviceModel/commands/CommandIdentifier.h"
#include "DeviceModel/methods/BuiltInLibraryBase.h"
#include "DeviceModel/methods/BuiltInUIBase.h"
#include "platform/system/Types.h"

class CBuiltInSend;
class ICommunication;

class CHARTBuiltInLibrary : public CBuiltInLibraryBase {
public:
    using CBuiltInLibraryBase::CBuiltInLibraryBase;

    // Sends the command; status: three bytes of the caller (value, value,
    // device status), or null. 0, or CBuiltInAbortException; one that carries
    // the command's failure (not exchanged, or a reply that hit a mask for a
    // failure it tells or a device status) also notes it for the run's end.
    std::int32_t Send(CCommandIdentifier identifier, BYTE* status);
    std::int32_t SendCommand(CCommandIdentifier identifier);
    // Shows the response code's text and waits for OK; cancel_exception on cancel.
    void DisplayResponseStatus(std::int32_t commandNumber, BYTE responseCode);

private:
    std::int32_t Execute(CBuiltInSend& send);
};

class CBuiltInDisplayResponseStatus : public CBuiltInUIBase {
public:
    CBuiltInDisplayResponseStatus(const std::wstring& captionKey, ICommunication* communication,
                                  std::int32_t commandNumber, BYTE responseCode);

    // The key's text, ": " and the entry's description; a command or code
    // without entry shows the code number in its place; empty without a command table.
    static std::wstring ResponseStatusText(ICommunication* communication, std::int32_t commandNumber,
                                           BYTE responseCode);
};
