/*
 * Builds numeric parameters from a value-type code and hands them to the data set. A creation
 * request looks the code up in a table, calls the maker of the matching row and passes ownership
 * of the new object to the data set; the caller gets a borrowed pointer for further setup. The
 * display format is set, and a non-empty name registered, only after that hand-over.
 */
#include "DeviceModel/ParameterFactory.h"

#include <memory>
#include <stdexcept>

#include "DeviceModel/ICommonServices.h"
#include "DeviceModel/INameLookup.h"
#include "DeviceModel/IVirtualMemory.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ValueType.h"

namespace {

template <class TBase>
using Maker = std::unique_ptr<TBase> (*)(IVirtualMemory*, std::int32_t, const std::wstring&);

// One row of a creation table: the code, the class it makes, and for the
// integers the display format the factory gives them (null: the class's own).
template <class TBase> struct Creator {
    std::int32_t valueType;
    Maker<TBase> make;
    const wchar_t* displayFormat;
};

template <class TBase, class T>
std::unique_ptr<TBase> MakeNumeric(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name) {
    return std::make_unique<T>(id, name, dataSet);
}

// Find scans this table from the top and takes the first row whose code matches, so a new numeric
// type needs just one more row, with a code not used above it.
constexpr Creator<CNumericParameter> kNumericCreators[] = {
    {EUInt8, &MakeNumeric<CNumericParameter, CUInt8Parameter>, L"%u"},
    {EUInt16, &MakeNumeric<CNumericParameter, CUInt16Parameter>, L"%u"},
    {EUInt24, &MakeNumeric<CNumericParameter, CUInt24Parameter>, L"%u"},
    {EUInt32, &MakeNumeric<CNumericParameter, CUInt32Parameter>, L"%u"},
    {EInt8, &MakeNumeric<CNumericParameter, CInt8Parameter>, L"%d"},
    {EInt16, &MakeNumeric<CNumericParameter, CInt16Parameter>, L"%d"},
    {EInt24, &MakeNumeric<CNumericParameter, CInt24Parameter>, L"%d"},
    {EInt32, &MakeNumeric<CNumericParameter, CInt32Parameter>, L"%d"},
    {EFloat, &MakeNumeric<CNumericParameter, CFloatParameter>, nullptr},
    {EDouble, &MakeNumeric<CNumericParameter, CDoubleParameter>, nullptr},
};

template <class TBase, std::size_t N>
const Creator<TBase>* Find(const Creator<TBase> (&table)[N], std::int32_t code) {
    for (const Creator<TBase>& creator : table) {
        if (creator.valueType == code) {
            return &creator;
        }
    }
    return nullptr;
}

} // namespace

CParameterFactory::CParameterFactory(IVirtualMemory* dataSet, ICommonServices* commonServices)
    : m_dataSet(dataSet), m_commonServices(commonServices) {
    // Checked once here because the create path uses the data set without testing it again. The
    // common services may be null; RegisterName then does nothing.
    if (m_dataSet == nullptr) {
        throw std::invalid_argument("The parameter factory needs a data set");
    }
}

void CParameterFactory::RegisterName(std::int32_t id, const std::wstring& name) {
    if (m_commonServices == nullptr) {
        return;
    }
    if (INameLookup* lookup = m_commonServices->GetLookupService(); lookup != nullptr) {
        lookup->AddName(id, name);
    }
}

template <class T> T* CParameterFactory::Adopt(std::unique_ptr<T> parameter, std::int32_t id) {
    // The raw pointer has to be taken before the move, since the unique_ptr gives up the object
    // when it is moved from.
    T* created = parameter.get();
    m_dataSet->AddParameter(std::move(parameter), id);
    return created;
}

CNumericParameter* CParameterFactory::CreateNumericParameter(std::int32_t id, const std::wstring& name,
                                                             std::int32_t valueType) {
    const Creator<CNumericParameter>* creator = Find(kNumericCreators, valueType);
    // An unknown code ends here with null, before anything is created, added to the data set or
    // registered by name.
    if (creator == nullptr) {
        return nullptr;
    }
    CNumericParameter* created = Adopt(creator->make(m_dataSet, id, name), id);
    if (creator->displayFormat != nullptr) {
        created->SetDisplayFormat(creator->displayFormat);
    }
    if (!name.empty()) {
        RegisterName(id, name);
    }
    return created;
}
