#pragma once
// CDeviceMethod: one of the transmitter's device methods: a HART method whose
// body is a function of the method table, with the few steps every body is
// made of (texts, parameters of the run's data set, local variables, sends,
// response status, abort methods).
// Thread: the body on the DTM core's worker thread, as every method; the
// frame's thread reads and types the values meanwhile, under ValuesLock(),
// which the body holds for the moment it touches a parameter's value and
// never over a page or a send.
// Owner: the method store.
#include "DeviceModel/methods/HARTMethodBase.h"

#include <cstdint>
#include <functional>
#include <string>

class CParameterBase;
class CParameterFactory;

class CDeviceMethod : public CHARTMethodBase {
public:
    using Body = std::function<void(CDeviceMethod&)>;

    CDeviceMethod(CMethodEnvironment* environment, std::int32_t id, std::wstring name, std::wstring label,
                  Body body);

    // The language text of the key ("##" and the key when there is none).
    static std::wstring Text(const std::wstring& key);
    // The key's text as the dictionary built-in gives it, at most 60 characters.
    std::wstring Dictionary(const std::wstring& key);

    // A parameter of the run's data set; throws when it has none. Its value
    // is touched only while the values' lock is held.
    CParameterBase& Parameter(std::int32_t id) ZELMAR_REQUIRES(ValuesLock());
    // A local variable of the run, by name; throws when there is none.
    CParameterBase& Local(const std::wstring& name);
    // Creates local variables of the run.
    CParameterFactory LocalFactory();

    // Sends the command (transaction 0) and answers its response code.
    std::uint8_t Send(std::int32_t command) ZELMAR_EXCLUDES(ValuesLock());
    void SendCommand(std::int32_t command) ZELMAR_EXCLUDES(ValuesLock());
    void ShowResponseStatus(std::int32_t command, std::uint8_t code) ZELMAR_EXCLUDES(ValuesLock());
    // The method ends failed for the device's refusal of the command with the code.
    void NoteRefused(std::int32_t command, std::uint8_t code) ZELMAR_EXCLUDES(ValuesLock());
    void ClearAllMasks();

    void AddAbortMethodById(std::int32_t methodId);

protected:
    std::wstring DoExecute(const std::wstring& argument, IMethod* parent) override;

private:
    Body m_body;
};
