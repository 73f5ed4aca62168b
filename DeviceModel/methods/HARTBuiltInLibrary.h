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
    // The body ends for the device's refusal of its command with the code:
    // the run's failure, as every road decides it (a code the command does
    // not list, an error code), so that its end names the command and the
    // code; a code the exchange takes as carried out, by its description.
    void NoteRefused(CCommandIdentifier identifier, BYTE responseCode);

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
    // The entry's description, or the code number; empty without a command table.
    static std::wstring CodeDescription(ICommunication* communication, std::int32_t commandNumber,
                                        BYTE responseCode);
};
