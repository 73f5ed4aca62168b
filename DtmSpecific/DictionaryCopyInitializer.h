#pragma once
// CDictionaryCopyInitializer: fills a data set as the HART parameter
// initializer of the dictionary does, from a copy: the process's first data
// set is filled as it is; from the second on, the dictionary fills one data
// set of its own once, and every data set gets copies of its parameters and
// values, the names registered in the order the fill registered them, and
// the time of its own start as change time. A fill is most of a device
// model's start, which every load of a DTM runs.
// Where no copy can be made (the process's fill failed or logged, or the
// data set is of another class) it runs the fill itself.
// Thread: the one that builds the device model; the process's data set is
// made once, by the first caller, and only read after. Owner: the device
// model's start-up, once per data set.
#include "DeviceModel/parameters/ParameterInitializerBase.h"

class IOperations;

class CDictionaryCopyInitializer : public CParameterInitializerBase {
public:
    // commonServices may be null: the names are then not registered.
    CDictionaryCopyInitializer(IVirtualMemory* dataSet, ICommonServices* commonServices,
                               IOperations* operations)
        : CParameterInitializerBase(dataSet, commonServices, operations), m_operations(operations) {}

    void Initialize() override;

private:
    void Fill();

    IOperations* m_operations; // not owned
};
