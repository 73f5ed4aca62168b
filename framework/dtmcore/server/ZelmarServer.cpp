// The Zelmar library's exports: DTMCore as a registered in-process class,
// with its application id, type-library reference and FDT categories.
#include "framework/dtmcore/DTMCore.h"
#include "framework/dtmcore/TransmitterParts.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/InProcessServer.h"
#include "platform/system/Registry.h"
#include "platform/system/RegistryKey.h"

#include <string>

namespace {

// Only the address counts, not the value: it lies inside this library and is what DTMCore and
// ModulePath are given to tell which module is meant.
const char kZelmarAnchor = 0;

// Chosen once for this library.
constexpr const wchar_t* kAppId = L"{DDCA84A8-C835-43AA-88FD-FBF09C4A28F7}";
constexpr const wchar_t* kLibId = L"{EF72E18A-FD1E-44C8-BB04-4DD015F4955C}";
// The same class id is spelled out again in the Programmable and TypeLib rows below, and kAppId in
// the first AppID row, so a changed id has to be changed there too.
constexpr const wchar_t* kClassKey = L"CLSID\\{563AED63-6123-499E-AC8D-778E8B475053}";
constexpr CATID kFdtCategories[] = {MakeGuid("036D1490-387B-11D4-86E1-00E0987270B9"),
                                    MakeGuid("036D1491-387B-11D4-86E1-00E0987270B9")};

// The private destructor keeps instances off the stack and out of a plain delete through this
// type; destruction goes through the virtual destructor of the base.
class ZelmarDTMCore final : public DTMCore {
public:
    ZelmarDTMCore() : DTMCore(&kZelmarAnchor, TransmitterParts()) {}

private:
    ~ZelmarDTMCore() override = default;
};

// Creation, registration and unregistration all work from this one table, so a class added here
// takes part in all three.
constexpr ServerClass kClasses[] = {
    {DTMCore::kClsid, &ClassFactory<ZelmarDTMCore>::GetClassObject, L"DTMCore Class", L"Zelmar.DTMCore.1",
     L"Zelmar.DTMCore", L"Apartment", kFdtCategories},
};

// A null name means that the key alone is created and the value is not looked at, as for
// Programmable.
struct RegistryValue {
    const wchar_t* key;
    const wchar_t* name; // empty: the default value
    const wchar_t* value;
};

// What the class needs beyond its class keys. The AppID keys stay on
// unregistration, as other servers may share the folder.
constexpr RegistryValue kApplicationValues[] = {
    {L"AppID\\{DDCA84A8-C835-43AA-88FD-FBF09C4A28F7}", L"", L"Zelmar"},
    {L"AppID\\Zelmar.DLL", L"AppID", kAppId},
    {kClassKey, L"AppID", kAppId},
    {L"CLSID\\{563AED63-6123-499E-AC8D-778E8B475053}\\Programmable", nullptr, nullptr},
    {L"CLSID\\{563AED63-6123-499E-AC8D-778E8B475053}\\TypeLib", L"", kLibId},
};

// Works through the rows in order and stops at the first failure, which is returned as an HRESULT;
// rows before it stay written.
HRESULT RegisterApplication() {
    for (const RegistryValue& entry : kApplicationValues) {
        RegistryKey key;
        LSTATUS status = key.Create(HKEY_CLASSES_ROOT, entry.key);
        if (status == ERROR_SUCCESS && entry.name)
            status = key.SetString(entry.name, entry.value);
        if (status != ERROR_SUCCESS)
            return HResultFromWin32(static_cast<std::uint32_t>(status));
    }
    return S_OK;
}

} // namespace

ZELMAR_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return GetClassObjectFromTable(kClasses, clsid, iid, object);
}

ZELMAR_EXPORT HRESULT DllCanUnloadNow() {
    return ThisModule().CanUnloadNow();
}

// The class keys come first. If they fail, that error is returned and no application value is
// written.
ZELMAR_EXPORT HRESULT DllRegisterServer() {
    const HRESULT registered = RegisterServerClasses(kClasses, ModulePath(&kZelmarAnchor));
    return FAILED(registered) ? registered : RegisterApplication();
}

ZELMAR_EXPORT HRESULT DllUnregisterServer() {
    return UnregisterServerClasses(kClasses);
}
