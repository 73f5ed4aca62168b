#pragma once
// IDTMBaseCallback: the hooks through which the framework asks the
// device-specific side of a DTM. Each hook has the framework's default, so a
// DTM overrides only what it needs; the DTM's framework base object makes
// Callback_ConfigureLogger compulsory for the DTMs derived from it.
// Thread: the thread of the call that runs the hook (the frame's thread or
// the DTM's worker). Owner: the DTM object; holders keep a non-owning pointer.
#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <string>

class CDeviceType;
class CDTMInformationDocument;
class CDTMParameterDocument;

class IDTMBaseCallback {
public:
    // The progress phases of Callback_OnPersistence.
    static constexpr std::int32_t kLoadReadDeviceType = 2;
    static constexpr std::int32_t kLoadEnded = 3;
    static constexpr std::int32_t kSaveStarting = 4;
    static constexpr std::int32_t kSaveEnded = 5;

    virtual ~IDTMBaseCallback() = default;

    // The language as a decimal LCID text ("1033").
    virtual void Callback_SetLanguage(const std::wstring& /*language*/) {}
    // Whether the description belongs to this DTM.
    virtual bool Callback_AcceptDeviceType(CDeviceType& /*deviceType*/) { return false; }
    // The version text of the device part.
    virtual std::wstring Callback_GetVersionInfo() { return L""; }
    // Fills the information document when Callback_GetInformationXML gave none.
    virtual void Callback_FillInformationDocument(CDTMInformationDocument& /*document*/) {}
    // The DTM's information document as text; empty lets the framework build it.
    virtual std::wstring Callback_GetInformationXML() { return L""; }
    virtual GUID Callback_GetClassID() { return GUID{}; }
    // Applies the DTM's logging settings before anything else is logged.
    virtual void Callback_ConfigureLogger() {}
    // Sets up the device part for the accepted description and registers its
    // persistent objects.
    virtual void Callback_Initialize(CDeviceType& /*deviceType*/) {}
    // Undoes what Callback_Initialize built, also when it failed part-way: a
    // first load refused after the set-up leaves the DTM as made, and its next
    // load sets it up as a fresh DTM's would. The persistence manager has
    // dropped the registered objects before.
    virtual void Callback_Uninitialize() {}
    // The DTM's tag as the log records and the parameter document show it.
    virtual std::wstring Callback_GetLogContext() { return L"_tag_not_available"; }
    // The frame's communication has just been stored; false refuses it.
    virtual bool Callback_SetCommunication() { return true; }
    // Starts taking the communication down; setting `pending` promises that
    // the hook reports the end itself.
    virtual bool Callback_PrepareToReleaseCommunication(bool& /*pending*/) { return true; }
    virtual bool Callback_ReleaseCommunication() { return true; }
    // Stops the device part's own work before the DTM is released.
    virtual bool Callback_PrepareToRelease() { return true; }
    virtual bool Callback_PrepareToDelete() { return true; }
    // A function that the framework does not run itself; `pending` tells
    // that the hook reports the function's end on its own.
    virtual bool Callback_ExecuteFunction(std::int32_t /*functionId*/, const std::wstring& /*invokeId*/,
                                          std::wstring& /*result*/, bool& pending) {
        pending = false;
        return false;
    }
    // Called last in every refresh of the DTM's own parameter document.
    virtual void Callback_FillParameterDocument(CDTMParameterDocument& /*document*/) {}
    // An accepted parameter document from the frame; true when something changed.
    virtual bool Callback_SetParameters(CDTMParameterDocument& /*document*/) { return false; }
    virtual void Callback_OnPersistence(std::int32_t /*phase*/) {}
    // The functions document as it is about to go to the frame for the phase.
    virtual void Callback_UpdateFunctions(XmlDocument& /*functions*/, std::int32_t /*operationPhase*/) {}
    // An item asked for by a user interface; the value stays empty when unknown.
    virtual void Callback_GetItem(const std::wstring& /*name*/, VARIANT& /*value*/) {}
    virtual bool Callback_SetItem(const std::wstring& /*name*/, const VARIANT& /*value*/) { return true; }
    virtual void Callback_OnChildParameterChanged(const std::wstring& /*event*/) {}
    // The identification document of the device type for the protocol; empty when none.
    virtual std::wstring Callback_GetDeviceIdentificationInformation(CDeviceType& /*deviceType*/,
                                                                     const std::wstring& /*protocolId*/) {
        return L"";
    }
};
