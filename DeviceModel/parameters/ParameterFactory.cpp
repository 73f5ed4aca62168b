/*
 * Creates parameters of the class that belongs to a value type and places them in one data set.
 * For numbers, enumerations, bit enumerations and strings, a table maps the type code to a maker
 * function; a code without a row gives null, and nothing is created or registered. Dates, index
 * arrays and collections have one class each and need no table. A new parameter goes through
 * Adopt, which passes ownership to the data set, and then its name is offered to the lookup
 * service. Callers receive a plain pointer that they must not delete.
 */
#include "DeviceModel/parameters/ParameterFactory.h"

#include <memory>
#include <stdexcept>

#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/DateParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/HARTIndexArray.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/StandardCollectionParameter.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/parameters/ValueType.h"

namespace {

// A plain function pointer rather than a callable object, which lets the tables be constexpr.
template <class TBase>
using Maker = std::unique_ptr<TBase> (*)(IVirtualMemory*, std::int32_t, const std::wstring&);

// One row of a creation table: the code, the class it makes, and for the
// integers the display format the factory gives them (null: the class's own).
template <class TBase> struct Creator {
    std::int32_t valueType;
    Maker<TBase> make;
    const wchar_t* displayFormat;
};

// For classes whose constructor takes id, name and data set in that order. The result is converted
// to the base pointer so that one table can hold makers of different classes.
template <class TBase, class T>
std::unique_ptr<TBase> MakeNumeric(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name) {
    return std::make_unique<T>(id, name, dataSet);
}

// The sign of the type decides the format, not its width: EUInt8 and EUInt32 both get "%u", EInt8
// and EInt32 both "%d". A new numeric type needs a row here, or CreateNumericParameter returns
// null for it.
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

// The counterpart of MakeNumeric for classes whose constructor takes the data set before the id.
// The maker's own signature stays the same, so both fit the same row type.
template <class TBase, class T>
std::unique_ptr<TBase> MakeWithDataSetFirst(IVirtualMemory* dataSet, std::int32_t id,
                                            const std::wstring& name) {
    return std::make_unique<T>(dataSet, id, name);
}

constexpr Creator<CEnumParameter> kEnumCreators[] = {
    {EEnum8, &MakeWithDataSetFirst<CEnumParameter, CEnum8Parameter>, nullptr},
    {EEnum16, &MakeWithDataSetFirst<CEnumParameter, CEnum16Parameter>, nullptr},
    {EEnum24, &MakeWithDataSetFirst<CEnumParameter, CEnum24Parameter>, nullptr},
    {EEnum32, &MakeWithDataSetFirst<CEnumParameter, CEnum32Parameter>, nullptr},
};

constexpr Creator<CBitEnumParameter> kBitEnumCreators[] = {
    {EBitEnum8, &MakeWithDataSetFirst<CBitEnumParameter, CBitEnum8Parameter>, nullptr},
    {EBitEnum16, &MakeWithDataSetFirst<CBitEnumParameter, CBitEnum16Parameter>, nullptr},
    {EBitEnum24, &MakeWithDataSetFirst<CBitEnumParameter, CBitEnum24Parameter>, nullptr},
    {EBitEnum32, &MakeWithDataSetFirst<CBitEnumParameter, CBitEnum32Parameter>, nullptr},
};

// Returns the first row with the code, so a second row with the same code would never be reached.
// The pointer refers to the table itself, which lives as long as the process, and is null when no
// row matches.
template <class TBase, std::size_t N>
const Creator<TBase>* Find(const Creator<TBase> (&table)[N], std::int32_t code) {
    for (const Creator<TBase>& creator : table) {
        if (creator.valueType == code) {
            return &creator;
        }
    }
    return nullptr;
}

template <class T>
std::unique_ptr<CStringParameter> MakeString(IVirtualMemory* dataSet, std::int32_t id,
                                             const std::wstring& name, std::int32_t length) {
    return std::make_unique<T>(dataSet, id, name, length);
}

// Strings need a row type of their own because their makers take a length as a fourth argument.
struct StringCreator {
    std::int32_t valueType;
    std::unique_ptr<CStringParameter> (*make)(IVirtualMemory*, std::int32_t, const std::wstring&,
                                              std::int32_t);
};

constexpr StringCreator kStringCreators[] = {
    {EPackedAscii, &MakeString<CStringPackedAsciiParameter>},
    {EAscii, &MakeString<CStringAsciiParameter>},
    {EBitString, &MakeString<CStringBitStringParameter>},
};

} // namespace

// The data set is checked here once, as the create methods use it without a further check. The
// common services may be null; parameters are then created without their names being registered.
CParameterFactory::CParameterFactory(IVirtualMemory* dataSet, ICommonServices* commonServices)
    : m_dataSet(dataSet), m_commonServices(commonServices) {
    if (m_dataSet == nullptr) {
        throw std::invalid_argument("The parameter factory needs a data set");
    }
}

// Both the common services and their lookup service are optional. When either is null the name is
// not registered, and creation goes on as usual.
void CParameterFactory::RegisterName(std::int32_t id, const std::wstring& name) {
    if (m_commonServices == nullptr) {
        return;
    }
    if (INameLookup* lookup = m_commonServices->GetLookupService(); lookup != nullptr) {
        lookup->AddName(id, name);
    }
}

// The name to give a constructor. With shared names it is empty, so that no copy of the text is
// made; Adopt then sets the real name by reference. The empty string is static because the result
// is a reference that must outlive this call.
const std::wstring& CParameterFactory::CopiedName(const std::wstring& name) const {
    static const std::wstring kNone;
    return m_namesShared ? kNone : name;
}

// With shared names, the string passed as name must live as long as the process, since the
// parameter keeps a reference to it. The name is set before the parameter is handed over, so the
// data set receives it already named.
template <class T>
T* CParameterFactory::Adopt(std::unique_ptr<T> parameter, std::int32_t id, const std::wstring& name) {
    if (m_namesShared) {
        parameter->ShareName(name);
    }
    // Taken before the move, which leaves the unique_ptr empty.
    T* created = parameter.get();
    m_dataSet->AddParameter(std::move(parameter), id);
    return created;
}

CNumericParameter* CParameterFactory::CreateNumericParameter(std::int32_t id, const std::wstring& name,
                                                             std::int32_t valueType) {
    const Creator<CNumericParameter>* creator = Find(kNumericCreators, valueType);
    if (creator == nullptr) {
        return nullptr;
    }
    CNumericParameter* created = Adopt(creator->make(m_dataSet, id, CopiedName(name)), id, name);
    // Floating-point rows have no format here, so those classes keep their own.
    if (creator->displayFormat != nullptr) {
        created->SetDisplayFormat(creator->displayFormat);
    }
    // Only numeric parameters skip the registration of an empty name; the other create methods
    // pass on the name as it is.
    if (!name.empty()) {
        RegisterName(id, name);
    }
    return created;
}

CEnumParameter* CParameterFactory::CreateEnumParameter(std::int32_t id, const std::wstring& name,
                                                       std::int32_t valueType) {
    const Creator<CEnumParameter>* creator = Find(kEnumCreators, valueType);
    if (creator == nullptr) {
        return nullptr;
    }
    CEnumParameter* created = Adopt(creator->make(m_dataSet, id, CopiedName(name)), id, name);
    RegisterName(id, name);
    return created;
}

CBitEnumParameter* CParameterFactory::CreateBitEnumParameter(std::int32_t id, const std::wstring& name,
                                                             std::int32_t valueType) {
    const Creator<CBitEnumParameter>* creator = Find(kBitEnumCreators, valueType);
    if (creator == nullptr) {
        return nullptr;
    }
    CBitEnumParameter* created = Adopt(creator->make(m_dataSet, id, CopiedName(name)), id, name);
    RegisterName(id, name);
    return created;
}

// The length goes to the constructor unchecked. The default value can be applied only after Adopt,
// because ApplyDefaultOfHeld finds the parameter through the data set by its id. An unknown type
// code ends the loop without a match and gives null.
CStringParameter* CParameterFactory::CreateStringParameter(std::int32_t id, const std::wstring& name,
                                                           std::int32_t valueType, std::int32_t length) {
    for (const StringCreator& creator : kStringCreators) {
        if (creator.valueType == valueType) {
            CStringParameter* created =
                Adopt(creator.make(m_dataSet, id, CopiedName(name), length), id, name);
            ApplyDefaultOfHeld(id);
            RegisterName(id, name);
            return created;
        }
    }
    return nullptr;
}

// There is no type code to look up, so this never returns null for an unknown type. As with
// strings, the default value follows once the data set holds the parameter.
CDateParameter* CParameterFactory::CreateDateParameter(std::int32_t id, const std::wstring& name) {
    CDateParameter* created =
        Adopt(std::make_unique<CDateParameter>(m_dataSet, id, CopiedName(name)), id, name);
    ApplyDefaultOfHeld(id);
    RegisterName(id, name);
    return created;
}

// This constructor takes the name before the id, unlike those of the enumeration, string and date
// classes. No default value is applied here.
CHARTIndexArray* CParameterFactory::CreateIndexArray(std::int32_t id, const std::wstring& name) {
    CHARTIndexArray* created =
        Adopt(std::make_unique<CHARTIndexArray>(m_dataSet, CopiedName(name), id), id, name);
    RegisterName(id, name);
    return created;
}

// EReferenceStruct is passed as a fixed argument, so callers have no type to choose.
CStandardCollectionParameter* CParameterFactory::CreateCollection(std::int32_t id, const std::wstring& name) {
    CStandardCollectionParameter* created = Adopt(
        std::make_unique<CStandardCollectionParameter>(CopiedName(name), EReferenceStruct, m_dataSet, id), id,
        name);
    RegisterName(id, name);
    return created;
}

void CParameterFactory::ApplyDefaultOfHeld(std::int32_t id) {
    // Looked up again as the data set now holds it under the id.
    CParameterBase* held = m_dataSet->GetParameter(id);
    // Does nothing when the data set holds no parameter under the id, or holds one without a value
    // of its own, for which AsPrimitive gives null.
    if (CPrimitiveParameter* primitive = held ? held->AsPrimitive() : nullptr; primitive != nullptr) {
        primitive->ApplyDefaultValue();
    }
}
