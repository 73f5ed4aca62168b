/*
 * Fills a HART data set; the step that depends on the template's table type comes in as a
 * callback.
 */
#include "DeviceModel/commands/HARTParameterInitializer.h"

#include "DeviceModel/commands/StandardHartParameterInitializer.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "framework/foundation/ExceptionHandlers.h"

void RunHARTParameterInitialization(IVirtualMemory* dataSet, ICommonServices* commonServices,
                                    IOperations* operations, const std::function<void()>& fill) {
    // A throw skips the remaining steps, and nothing here undoes what earlier ones stored.
    try {
        CStandardHartParameterInitializer(dataSet, commonServices, operations).Initialize();
        fill();
        dataSet->EvaluateAll();
    }
    ZELMAR_CATCH_AND_RETHROW(L"CHARTParameterInitializer::Initialize")
}
