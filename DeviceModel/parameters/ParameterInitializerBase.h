#pragma once
// CParameterInitializerBase: what every parameter initializer gets: the data
// set to fill, the common services and a data pointer handed through to the
// concrete initializer. None of them is owned.
// Thread: the one that builds the device model.
#include "DeviceModel/parameters/IInitializer.h"

class ICommonServices;
class IVirtualMemory;

class CParameterInitializerBase : public IInitializer {
public:
    CParameterInitializerBase(IVirtualMemory* dataSet, ICommonServices* commonServices, void* data)
        : m_dataSet(dataSet), m_commonServices(commonServices), m_data(data) {}

protected:
    IVirtualMemory* GetDataSet() const { return m_dataSet; }
    ICommonServices* GetCommonServices() const { return m_commonServices; }
    void* GetData() const { return m_data; }

private:
    IVirtualMemory* m_dataSet;         // not owned
    ICommonServices* m_commonServices; // not owned
    void* m_data;                      // not owned
};
