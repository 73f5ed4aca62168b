/*
 * Runs a HART method's send built-ins and builds the page that shows a response code's text. Both
 * sends create a built-in for one call from the environment's communication service and the
 * method's masks, then go through Execute, which notes a command's failure in the library before
 * the abort leaves it. CMethodBase::Run reads that note once the body has ended and words the end
 * of the run from it. NoteRefused leaves the same kind of note for a body that ends on a refused
 * command, without sending anything.
 */
#include "DeviceModel/methods/HARTBuiltInLibrary.h"

#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/ICommandBasedCommunication.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/IHARTCommunication.h"
#include "DeviceModel/methods/BuiltInAbortException.h"
#include "DeviceModel/methods/BuiltInSend.h"
#include "DeviceModel/methods/HARTBuiltInMasks.h"
#include "DeviceModel/methods/MethodEnvironment.h"
#include "DeviceModel/uidescription/LayoutDescriptionWriter.h"
#include "framework/foundation/LanguageSupport.h"

#include <stdexcept>

namespace {

// The cast gives null for missing masks as well as for masks of another kind, so SetMasks must
// have been called with CHARTBuiltInMasks before the first send; the CHARTMethodBase constructor
// does so.
const CHARTBuiltInMasks& MasksOf(IBuiltInMasks* masks) {
    const auto* hart = dynamic_cast<const CHARTBuiltInMasks*>(masks);
    if (!hart)
        throw std::logic_error("The method has no HART masks");
    return *hart;
}

ICommunication* CommunicationOf(const CMethodEnvironment* environment) {
    return environment ? environment->GetCommunication() : nullptr;
}

} // namespace

std::int32_t CHARTBuiltInLibrary::Execute(CBuiltInSend& send) {
    try {
        send.Execute();
    } catch (const CBuiltInAbortException& abort) {
        // The run ends telling why: the exchange failed, or a mask took its reply's failure or status.
        if (abort.GetFailure().why.cause != FailureCause::None)
            NoteCommandFailed(abort.GetFailure());
        // Rethrown whether or not a failure was noted: Run takes this exception as an aborted
        // outcome and then starts the abort methods.
        throw;
    }
    return send.GetResultCode();
}

std::int32_t CHARTBuiltInLibrary::Send(CCommandIdentifier identifier, BYTE* status) {
    CBuiltInSend send(CommunicationOf(GetEnvironment()), MasksOf(GetMasks()), identifier, status);
    return Execute(send);
}

// The built-in is passed to Execute as a CBuiltInSend, so its failures are noted in the same way;
// the caller gets no status bytes.
std::int32_t CHARTBuiltInLibrary::SendCommand(CCommandIdentifier identifier) {
    CBuiltInSendCommand send(CommunicationOf(GetEnvironment()), MasksOf(GetMasks()), identifier);
    return Execute(send);
}

void CHARTBuiltInLibrary::DisplayResponseStatus(std::int32_t commandNumber, BYTE responseCode) {
    CBuiltInDisplayResponseStatus builtIn(GetCaptionKey(), CommunicationOf(GetEnvironment()), commandNumber,
                                          responseCode);
    RunBuiltIn(builtIn);
}

void CHARTBuiltInLibrary::NoteRefused(CCommandIdentifier identifier, BYTE responseCode) {
    ICommunication* communication = CommunicationOf(GetEnvironment());
    const auto* hart = dynamic_cast<const IHARTCommunication*>(communication);
    const std::int32_t command = identifier.GetCommandNumber();
    Failure why =
        hart ? hart->FailureOfReply({0, HARTResponseStatus::kCommandResponse, responseCode}, identifier)
             : Failure{};
    // Run tells a failed command only by a cause other than None, so a cause is set here even when
    // the description comes back empty.
    if (why.cause == FailureCause::None)
        why = {FailureCause::RefusedByListedCode,
               CBuiltInDisplayResponseStatus::CodeDescription(communication, command, responseCode)};
    NoteCommandFailed({std::move(why), CBuiltInSend::RoadOf(communication, command)});
}

CBuiltInDisplayResponseStatus::CBuiltInDisplayResponseStatus(const std::wstring& captionKey,
                                                             ICommunication* communication,
                                                             std::int32_t commandNumber, BYTE responseCode)
    : CBuiltInUIBase(captionKey) {
    CLayoutDescriptionWriter writer = BeginLayout();
    writer.AddStaticTextControl(2, L"static_control", L"");
    writer.SetOverwriteSize(400, 100);
    AddButton(writer, 3, true);
    // The tag repeats the name of the static control added above with an empty text; the text
    // itself goes into the label.
    ControlData().SetAttribute(L"tag", L"static_control");
    ControlData().SetAttribute(L"label", ResponseStatusText(communication, commandNumber, responseCode));
    PresetResponse(L"ok");
}

std::wstring CBuiltInDisplayResponseStatus::CodeDescription(ICommunication* communication,
                                                            std::int32_t commandNumber, BYTE responseCode) {
    // A null service gives null here too, so it ends in the same empty text as a service without a
    // command table.
    auto* commands = dynamic_cast<ICommandBasedCommunication*>(communication);
    if (!commands || !commands->GetCommandAssembler())
        return L"";
    const auto* command =
        dynamic_cast<const CHARTCommand*>(commands->GetCommandAssembler()->GetCommand(commandNumber));
    const CHARTResponseCode* entry = command ? command->GetResponseCode(responseCode) : nullptr;
    // A code of 16 that the command does not list comes back as "16".
    return entry ? GetLanguageText(entry->GetDescriptionKey())
                 : std::to_wstring(static_cast<unsigned>(responseCode));
}

std::wstring CBuiltInDisplayResponseStatus::ResponseStatusText(ICommunication* communication,
                                                               std::int32_t commandNumber,
                                                               BYTE responseCode) {
    const std::wstring description = CodeDescription(communication, commandNumber, responseCode);
    // Stops before the heading is added, so the page never shows a heading with nothing after it.
    if (description.empty())
        return L"";
    return GetLanguageText(L"DISPLAY_RESPONSE_STATUS") + L": " + description;
}
