#pragma once
// IDTMBaseCallback: the hooks through which the framework asks the
// device-specific side of a DTM. Each hook has the framework's default, so a
// DTM overrides only what it needs.
// Thread: the thread of the call that runs the hook (the frame's thread or
// the DTM's worker). Owner: the DTM object; holders keep a non-owning pointer.
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <string>

class CDeviceType;
class CDTMParameterDocument;

class IDTMBaseCallback {
public:
    // The progress phases of Callback_OnPersistence.
    static constexpr std::int32_t kLoadReadDeviceType = 2;
    static constexpr std::int32_t kLoadEnded = 3;
    static constexpr std::int32_t kSaveStarting = 4;
    static constexpr std::int32_t kSaveEnded = 5;

    virtual ~IDTMBaseCallback() = default;

    // Whether the description belongs to this DTM.
    virtual bool Callback_AcceptDeviceType(CDeviceType& /*deviceType*/) { return false; }
    // Sets up the device part for the accepted description and registers its
    // persistent objects.
    virtual void Callback_Initialize(CDeviceType& /*deviceType*/) {}
    virtual void Callback_OnPersistence(std::int32_t /*phase*/) {}
    // The DTM's tag as the log records and the parameter document show it.
    virtual std::wstring Callback_GetLogContext() { return L"_tag_not_available"; }
    // The version text of the device part.
    virtual std::wstring Callback_GetVersionInfo() { return L""; }
    // Called last in every refresh of the DTM's own parameter document.
    virtual void Callback_FillParameterDocument(CDTMParameterDocument& /*document*/) {}
    // A function that the framework does not run itself; `pending` tells
    // that the hook reports the function's end on its own.
    virtual bool Callback_ExecuteFunction(std::int32_t /*functionId*/, const std::wstring& /*invokeId*/,
                                          std::wstring& /*result*/, bool& pending) {
        pending = false;
        return false;
    }
    // The functions document as it is about to go to the frame for the phase.
    virtual void Callback_UpdateFunctions(XmlDocument& /*functions*/, std::int32_t /*operationPhase*/) {}
};
