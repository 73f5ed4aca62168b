#pragma once
// CHARTParameterInitializerOf<G>: fills one data set of a HART device: the
// standard HART parameters first, then the device description's parameter
// table G (derived from CParameterInitializerBase), then the evaluation of
// the whole data set. Unlike the plain custom initializer it lets every
// failure go to its caller, the device model's start-up, which reports it.
// The device description names its instance CHARTParameterInitializer.
// Thread: the one that builds the device model. Owner: a short-lived local of
// the device model's start-up.
#include <functional>

#include "DeviceModel/parameters/ParameterInitializerBase.h"

class IOperations;

// Runs the standard HART initializer, then fill, then the data set's
// evaluation; a failure leaves as a CBaseException naming the HART initializer.
void RunHARTParameterInitialization(IVirtualMemory* dataSet, ICommonServices* commonServices,
                                    IOperations* operations, const std::function<void()>& fill);

template <class TGenerated> class CHARTParameterInitializerOf : public CParameterInitializerBase {
public:
    // commonServices may be null: the names are then not registered.
    CHARTParameterInitializerOf(IVirtualMemory* dataSet, ICommonServices* commonServices,
                                IOperations* operations)
        : CParameterInitializerBase(dataSet, commonServices, operations), m_operations(operations) {}

    void Initialize() override {
        RunHARTParameterInitialization(GetDataSet(), GetCommonServices(), m_operations, [this] {
            TGenerated generated(GetDataSet(), GetCommonServices(), GetData());
            generated.Initialize();
        });
    }

private:
    IOperations* m_operations; // not owned
};
