#pragma once
// CParameterFactory: creates the parameter of a value-type code, adds it to
// the data set (which owns it from then on) and registers its name with the
// name lookup of the common services. A code without parameter class gives
// null and changes nothing.
// Thread: the one that fills the data set. Owner: a short-lived local of the
// initializer or device method that fills a data set.
#include <cstdint>
#include <memory>
#include <string>

class CBitEnumParameter;
class CDateParameter;
class CEnumParameter;
class CHARTIndexArray;
class CNumericParameter;
class CStandardCollectionParameter;
class CStringParameter;
class ICommonServices;
class IVirtualMemory;

class CParameterFactory {
public:
    // commonServices may be null: names are then not registered.
    CParameterFactory(IVirtualMemory* dataSet, ICommonServices* commonServices);
    virtual ~CParameterFactory() = default;

    // The names given from now on live as long as the process (a table's):
    // the parameters keep them by reference instead of a copy each.
    void ShareNames() { m_namesShared = true; }

    // Integers of 8 to 32 bits, float and double. An empty name is not registered.
    CNumericParameter* CreateNumericParameter(std::int32_t id, const std::wstring& name,
                                              std::int32_t valueType);
    CEnumParameter* CreateEnumParameter(std::int32_t id, const std::wstring& name, std::int32_t valueType);
    CBitEnumParameter* CreateBitEnumParameter(std::int32_t id, const std::wstring& name,
                                              std::int32_t valueType);
    CStringParameter* CreateStringParameter(std::int32_t id, const std::wstring& name, std::int32_t valueType,
                                            std::int32_t length);
    CDateParameter* CreateDateParameter(std::int32_t id, const std::wstring& name);
    CHARTIndexArray* CreateIndexArray(std::int32_t id, const std::wstring& name);
    CStandardCollectionParameter* CreateCollection(std::int32_t id, const std::wstring& name);

private:
    // The name a constructor copies: none when the parameter shares it.
    const std::wstring& CopiedName(const std::wstring& name) const;
    // Names the parameter when it shares the name and hands it to the data
    // set under the id; returns it.
    template <class T> T* Adopt(std::unique_ptr<T> parameter, std::int32_t id, const std::wstring& name);
    // ApplyDefaultValue of the parameter as the data set now holds it under the id.
    void ApplyDefaultOfHeld(std::int32_t id);
    void RegisterName(std::int32_t id, const std::wstring& name);

    IVirtualMemory* m_dataSet;         // not owned
    ICommonServices* m_commonServices; // not owned, may be null
    bool m_namesShared = false;
};
