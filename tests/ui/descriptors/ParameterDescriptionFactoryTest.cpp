// The factory's cache and the attributes every description carries.
#include "DescriptorTesting.h"

#include "platform/com/ComError.h"
#include "ui/descriptors/EnumDescriptors.h"
#include "ui/descriptors/ValueDescriptors.h"

#include <stdexcept>

namespace {

using ParameterDescriptionFactory = DescriptorTest;

TEST_F(ParameterDescriptionFactory, OneObjectPerIdReReadOnEveryRequestFromTheLatestSource) {
    Describe(7, 0, Described(L"label='Pressure' value='1.5' unit='bar' name='PV' tooltip='now'"));
    IParameterDescription* first = factory->GetParameterDescription(2, 7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetValue(), L"1.5");
    Describe(7, 0, Described(L"label='Pressure' value='2.5' unit='bar'"));
    // The object was created from source 2 and is now requested from source 1. The id alone
    // decides which object is returned, and the source only decides where its attributes are read.
    IParameterDescription* second = factory->GetParameterDescription(1, 7);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetValue(), L"2.5");
    // The second description has no name. A refresh clears an attribute that is missing instead of
    // keeping "PV" from the first read.
    EXPECT_EQ(second->GetName(), L"");
    // Both requests reach the DTM, each with its own data source: the factory keeps the object but
    // does not save the call.
    EXPECT_EQ(dtm->CallsOf(L"GetParameterDescription"),
              (std::vector<std::wstring>{L"GetParameterDescription 2|7", L"GetParameterDescription 1|7"}));
}

// A value is available unless its description marks it not: each refresh
// reads the mark again.
TEST_F(ParameterDescriptionFactory, AValueIsAvailableUnlessItsDescriptionMarksItNot) {
    // The rows run in this order on the same id, so every row after the first is a refresh. The
    // third one proves that a value marked as not available can come back, and the last that an
    // empty mark counts as available even right after a '0'.
    const std::pair<const wchar_t*, bool> marks[] = {
        {L"value='1'", true},
        {L"value='1' available='0'", false},
        {L"value='1' available='1'", true},
        {L"value='1' available='0'", false},
        {L"value='1' available=''", true},
    };
    for (const auto& [attributes, available] : marks) {
        Describe(7, 0, Described(attributes));
        IParameterDescription* made = factory->GetParameterDescription(2, 7);
        ASSERT_NE(made, nullptr) << attributes;
        EXPECT_EQ(made->IsAvailable(), available) << attributes;
    }
}

TEST_F(ParameterDescriptionFactory, AnIdWithoutDescriptorIsAskedForAgainAndNeverRefreshed) {
    // The kinds 4, 5, 8 and -1 have no descriptor whatever their value type says. Kind 6 has one
    // only for its date and time types, so EFFOctet, EFloat, a missing type and a root other than
    // ControlData all give null.
    const std::pair<LONG, std::wstring> none[] = {
        {4, Described(L"valueType='EUInt64'")},  {5, L"<ControlData />"},
        {6, Described(L"valueType='EFFOctet'")}, {6, Described(L"valueType='EFloat'")},
        {6, Described(L"value='1'")},            {6, L"<Other valueType='EDate'/>"},
        {8, Described(L"valueType='EUInt8'")},   {-1, Described(L"valueType='EUInt8'")},
    };
    for (const auto& [kind, text] : none) {
        Describe(9, kind, text);
        const std::size_t before = Asked();
        EXPECT_EQ(factory->GetParameterDescription(2, 9), nullptr) << kind << " " << text;
        EXPECT_EQ(factory->GetParameterDescription(2, 9), nullptr) << kind << " " << text;
        // Two requests cost exactly two calls: the null result is not remembered, and no request
        // asks twice.
        EXPECT_EQ(Asked(), before + 2) << kind << " " << text;
    }
    // Once the kind has a descriptor it is made and kept.
    Describe(9, 0, Described(L"value='3'"));
    // This is the id that gave null in every row above, so an earlier miss must not block it.
    EXPECT_NE(factory->GetParameterDescription(2, 9), nullptr);
}

TEST_F(ParameterDescriptionFactory, AFailedCallOrTimestampCachesNothingAndRaises) {
    // The text is valid and only the result code fails, so the error can come from nothing but the
    // call.
    descriptions[3] = {0, Described(L""), E_FAIL};
    EXPECT_THROW(factory->GetParameterDescription(2, 3), ComError);
    Describe(3, 0, L"<ControlData value='1'/>");
    // A missing timestamp is an invalid_argument, while a malformed one below is a runtime_error.
    // The type and the message tell the two cases apart.
    try {
        factory->GetParameterDescription(2, 3);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Input is empty");
    }
    Describe(3, 0, Described(L"value='1'"));
    // The two failures before left nothing behind for id 3, so this request creates the descriptor
    // as if it were the first.
    IParameterDescription* made = factory->GetParameterDescription(2, 3);
    ASSERT_NE(made, nullptr);
    // A refresh that fails on the timestamp keeps the texts read before it.
    Describe(3, 0, L"<ControlData value='2' timestamp='  10  2x  30   0'/>");
    // The second field "  2x" is no number, yet the value has already moved from "1" to "2" when
    // the call throws.
    EXPECT_THROW(factory->GetParameterDescription(2, 3), std::runtime_error);
    EXPECT_EQ(made->GetValue(), L"2");
    // A text that is no XML, or holds no ControlData, changes nothing.
    for (const wchar_t* ignored : {L"<ControlData value='9'", L"<Other value='9'/>"}) {
        Describe(3, 0, ignored);
        // Unlike a bad timestamp, an unusable text raises nothing: the caller gets the existing
        // object with its last values and cannot see that the refresh had no effect.
        EXPECT_EQ(factory->GetParameterDescription(2, 3), made);
        EXPECT_EQ(made->GetValue(), L"2");
    }
    // An enumeration reads what it can without a timestamp.
    auto* choices = Make<CEnumParameterDescriptor>(2, L"<ControlData label='Unit' value='1' valueType='EEnum8'/>");
    ASSERT_NE(choices, nullptr);
    EXPECT_EQ(choices->GetLabel(), L"Unit");
    // The value type stays unknown although the text names EEnum8, while the label before it was
    // read. The missing timestamp raises no error here, unlike for the numeric descriptor above.
    EXPECT_EQ(choices->GetValueType(), eUnknownValueType);
}

TEST_F(ParameterDescriptionFactory, TypeTextsInsideTheirTablesGiveTheirCodesAndOthersZero) {
    // The names are compared without regard to case, as "eascii" and "EBOOLEAN" show. A name
    // outside the table, an empty one and a missing attribute all give the unknown type instead of
    // an error.
    const std::pair<std::wstring, EValueType> valueTypes[] = {
        {L"valueType='EUInt8'", eUInt8},     {L"valueType='EFloat'", eFloat},
        {L"valueType='EDate'", eDate},       {L"valueType='eascii'", eAscii},
        {L"valueType='EBOOLEAN'", eBoolean}, {L"valueType='EFFValueArray'", eFFValueArray},
        {L"valueType='EUInt64'", eUnknownValueType}, {L"valueType='EIndex8'", eUnknownValueType},
        {L"valueType='EBitString'", eUnknownValueType}, {L"valueType=''", eUnknownValueType},
        {L"", eUnknownValueType},
    };
    for (const auto& [attribute, code] : valueTypes) {
        auto* made = Make<CNumericParameterDescriptor>(0, Described(attribute));
        ASSERT_NE(made, nullptr) << attribute;
        EXPECT_EQ(made->GetValueType(), code) << attribute;
    }
    // A parameter type that is not in the table, such as EReferenceStructs, reads like a missing
    // one, so the two cannot be told apart afterwards.
    const std::pair<std::wstring, eParameterType> parameterTypes[] = {
        {L"", eUnspecifiedParameterType},
        {L"parameterType='EPrimitive'", ePrimitive},
        {L"parameterType='EValueStruct'", eValueStruct},
        {L"parameterType='EReferenceStructs'", eUnspecifiedParameterType},
    };
    for (const auto& [attribute, code] : parameterTypes)
        EXPECT_EQ(Make<CNumericParameterDescriptor>(0, Described(attribute))->GetParameterType(), code) << attribute;
}

TEST_F(ParameterDescriptionFactory, TheTimestampIsFourFieldsOfFourCharacters) {
    struct Case {
        const wchar_t* stamp;
        ParameterTimestamp read;
    };
    // The fields are cut by position, not by separators. They may be padded with blanks or zeros,
    // and "0010" is decimal 10, not octal 8. Whatever follows the sixteenth character is ignored,
    // so the last row still gives 999.
    const Case cases[] = {
        {L"  10  20  30   0", {10, 20, 30, 0}},
        {L"0010002000300000", {10, 20, 30, 0}},
        {L"  23  59  59 999 and more", {23, 59, 59, 999}},
    };
    for (const Case& c : cases) {
        auto* made = Make<CNumericParameterDescriptor>(0, L"<ControlData timestamp='" + std::wstring(c.stamp) + L"'/>");
        ASSERT_NE(made, nullptr) << c.stamp;
        EXPECT_EQ(made->GetTimestamp(), c.read) << c.stamp;
    }
    // The texts fail by a missing fourth field, a blank one, and fields that are not numbers
    // throughout. The errors differ in type, so only their common base class is expected.
    for (const wchar_t* refused : {L"  10  20  30", L"  10  20  30    ", L"  10  20  3.   0", L"1x  20  30   0"})
        EXPECT_THROW(Make<CNumericParameterDescriptor>(0, L"<ControlData timestamp='" + std::wstring(refused) + L"'/>"),
                     std::exception)
            << refused;
}

TEST_F(ParameterDescriptionFactory, DestroyingTheFactoryReleasesEveryDescriptorAndTheAccess) {
    // COM has no call to read a reference count, but Release returns the new one. Adding a
    // reference and releasing it again gives the current count without changing it.
    const auto references = [this] {
        access->AddRef();
        return access->Release();
    };
    const ULONG withFactory = references();
    for (LONG kind : {0, 1, 2, 3, 7})
        ASSERT_NE(Make<IParameterDescription>(kind, Described(L"value='1'")), nullptr) << kind;
    // Kind 6 stands apart from the loop because it needs a date or time value type to get a
    // descriptor at all.
    ASSERT_NE(Make<IParameterDescription>(6, Described(L"valueType='EDate' value='2024-01-02'")), nullptr);
    // Five descriptors from the loop and the date make six, and each holds one reference of its
    // own to the access.
    EXPECT_EQ(references(), withFactory + 6);
    factory.reset();
    // The six references of the descriptors are gone, and so is the one the factory held itself,
    // which leaves one less than at the start. The pointers that Make returned must not be used
    // after the reset.
    EXPECT_EQ(references(), withFactory - 1);
}

} // namespace
