/*
 * Builds one CDeviceMethod per table row, in table order, and moves it into the method store of
 * the environment.
 */
#include "DtmSpecific/MethodInitializer.h"

#include "DeviceModel/methods/MethodEnvironment.h"
#include "DeviceModel/methods/MethodStore.h"
#include "DtmSpecific/GuardedInitialize.h"
#include "DtmSpecific/MethodTable.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"

#include <memory>

void CMethodInitializer::Initialize() {
    RunGuardedInitialize(ZELMAR_LOCATION(LocationText::kCMethodInitializer_Initialize), [this] {
        for (const dtm::MethodRow& row : dtm::MethodTable()) {
            auto method = std::make_unique<CDeviceMethod>(m_environment, row.id, row.name, L"", row.body);
            method->SetLabel(row.label);
            // A null help or notGivenBack leaves the setter uncalled.
            if (row.help)
                method->SetHelp(row.help);
            if (row.notGivenBack)
                method->SetGivesTheDeviceBack(row.notGivenBack);
            // The move gives the object up, so label, help and words are set before it.
            m_environment->GetMethodStore()->AddMethod(row.id, std::move(method));
        }
    });
}
