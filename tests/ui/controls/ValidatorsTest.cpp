/*
 * Checks the validators that the factory builds from a Validator element: which texts they accept,
 * which message each refusal gives, and which elements yield no validator. Each test parses a
 * small XML document, and a shared helper runs texts through the resulting validator. The last two
 * tests cover the message source, which is shared through the single factory instance, so every
 * registration must end before its text object goes and before the next test relies on the
 * built-in texts.
 */
#include "ui/controls/ValidatorFactory.h"

#include "ui/controls/Validators.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/ITextResource.h"

#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Texts that show they came from the registered source.
class LanguageTexts final : public ITextResource {
public:
    std::wstring GetText(const std::wstring& key) override { return L"##" + key; }
    std::wstring GetText(LONG id) override {
        switch (id) {
        case 20:
            // The repeated placeholder shows that just the first occurrence is filled in: bounds 1
            // and 9 give "Between 1 and 9, {min}!".
            return L"Between {min} and {max}, {min}!";
        case 22:
            return L"No whole number";
        case 23:
            return L"No floating number";
        case 24:
            return L"Step {step}";
        default:
            return L"?";
        }
    }
};

// The validator of the first element of the document.
std::unique_ptr<IValidator> Make(const std::wstring& xml) {
    const std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(xml);
    EXPECT_TRUE(document) << xml;
    // The parsed document ends with this function, while the validator is used afterwards by the
    // caller.
    return CValidatorFactory::GetInstance().CreateValidator(document->DocumentElement());
}

struct Check {
    const wchar_t* value;
    bool valid;
    const wchar_t* message;
};

// The message belongs to the latest check, so it is read right after each call. A valid text must
// leave it empty, even when the text before it was refused.
void Expect(IValidator& validator, std::initializer_list<Check> checks, const std::wstring& what) {
    for (const Check& check : checks) {
        EXPECT_EQ(validator.Validate(check.value), check.valid) << what << " " << check.value;
        EXPECT_EQ(validator.GetErrorMessage(), check.message) << what << " " << check.value;
    }
}

TEST(Validators, CheckRangesStepsAndNumberKindsWithTheBuiltInTexts) {
    auto stepped = Make(L"<E><Validator type='numericRange' min='0' max='100' step='5'/></E>");
    ASSERT_TRUE(stepped);
    // 105 is divisible by 5, so the range alone refuses it, while 17 lies within the range and
    // fails on the step. The twenty-digit number is too large for 64 bits, yet it is reported as
    // out of range and not as malformed.
    Expect(*stepped,
           {{L"15", true, L""},
            {L"17", false, L"Input value must be divisible by 5"},
            {L"105", false, L"Numeric value must be within 0 and 100"},
            // Read whole by the one number rule: nothing is cut off or dropped.
            {L"1.5", false, L"Input is not a valid whole number"},
            {L"20abc", false, L"Input is not a valid whole number"},
            {L"0x10", false, L"Input is not a valid whole number"},
            {L"1,000", false, L"Input is not a valid number: use \".\" as the decimal separator"},
            {L"99999999999999999999", false, L"Numeric value must be within 0 and 100"},
            {L"", false, L"Input is not a valid whole number"}},
           L"stepped");

    auto open = Make(L"<E><Validator type='numericRange'/></E>");
    ASSERT_TRUE(open);
    // Without bounds, both ends of the signed 64-bit range are accepted.
    Expect(*open, {{L"-9223372036854775808", true, L""}, {L"9223372036854775807", true, L""}}, L"open");

    auto unsignedRange =
        Make(L"<E valueType='EUInt8'><Validator type='numericRange' min='0' max='100' step='5'/></E>");
    ASSERT_TRUE(unsignedRange);
    // The value type comes from the parent element. With an unsigned type, -5 is refused for its
    // form before the range is looked at. 101 breaks both range and step, and the range is what
    // gets reported.
    Expect(*unsignedRange,
           {{L"-5", false, L"Input is not a valid whole number"},
            {L"101", false, L"Numeric value must be within 0 and 100"},
            {L"10", true, L""}},
           L"unsigned");

    auto negativeStep = Make(L"<E><Validator type='numericRange' min='-10' max='10' step='-3'/></E>");
    ASSERT_TRUE(negativeStep);
    // A negative step sets no restriction: 7 is no multiple of 3, neither from zero nor from the
    // minimum of -10, and still passes.
    Expect(*negativeStep, {{L"7", true, L""}, {L"-11", false, L"Numeric value must be within -10 and 10"}},
           L"negative step");

    auto floating = Make(L"<E><Validator type='numericRange_double' min='0.1' max='2.5' step='7'/></E>");
    ASSERT_TRUE(floating);
    // The step of 7 has no effect on floating numbers, as 2.5 passes. The minimum 0.1 appears in
    // the message with 17 significant digits. "5 " is above the maximum too, but the blank is
    // reported first.
    Expect(*floating,
           {{L"0.05", false, L"Numeric value must be within 0.10000000000000001 and 2.5"},
            {L"2.5", true, L""},
            {L"2,5", false, L"Input is not a valid number: use \".\" as the decimal separator"},
            {L"1e309", false, L"Numeric value must be within 0.10000000000000001 and 2.5"},
            {L"nan", false, L"Input is not a valid floating number"},
            {L"x", false, L"Input is not a valid floating number"},
            // Blanks after a number are refused by name, unless the number has a fault of its own.
            {L"2.5 ", false, L"Blanks after the number are not taken: remove them"},
            {L"5 ", false, L"Blanks after the number are not taken: remove them"},
            {L"2,5 ", false, L"Input is not a valid number: use \".\" as the decimal separator"},
            {L"2.5 x", false, L"Input is not a valid floating number"},
            {L" ", false, L"Input is not a valid floating number"}},
           L"floating");
}

TEST(Validators, TheFactoryMakesNothingForUnknownTypesAndBoundsItCannotRead) {
    struct Case {
        const wchar_t* xml;
        bool made;
    };
    // Type names are matched with their case. An unreadable bound prevents the validator when a
    // value type is given or the range is a double one, but not for a plain integer range.
    // 18446744073709551616 is one more than an unsigned 64-bit number can hold.
    const Case cases[] = {
        {L"<E/>", false},
        {L"<E><Validator type='NumericRange'/></E>", false},
        {L"<E><Validator/></E>", false},
        {L"<E><Validator type='numericRange_double' min='abc'/></E>", false},
        {L"<E valueType='EUInt32'><Validator type='numericRange' min='abc'/></E>", false},
        {L"<E valueType='EUInt64'><Validator type='numericRange' max='18446744073709551616'/></E>", false},
        {L"<E><Validator type='numericRange' min='abc'/></E>", true}, // lenient: minimum 0
        {L"<E><Other/><Validator type='numericRange'/></E>", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.xml) != nullptr, c.made) << c.xml;

    auto lenient = Make(L"<E><Validator type='numericRange' min='abc'/></E>");
    EXPECT_FALSE(lenient->Validate(L"-1"));
    EXPECT_TRUE(lenient->Validate(L"0"));
}

TEST(Validators, UseTheRegisteredTextsUntilTheirOwnerGoes) {
    auto texts = std::make_unique<LanguageTexts>();
    std::unique_ptr<IValidator> before;
    {
        const CValidatorFactory::TextRegistration registration =
            CValidatorFactory::GetInstance().SetTextResource(texts.get());
        // Registering null does not hide the texts registered before it, so the lookup below still
        // finds them.
        const CValidatorFactory::TextRegistration none =
            CValidatorFactory::GetInstance().SetTextResource(nullptr);
        EXPECT_EQ(CValidatorFactory::GetInstance().GetTextResource(), texts.get());
        before = Make(L"<E><Validator type='numericRange' min='1' max='9' step='2'/></E>");
        // The step counts from zero, not from the minimum: 5 lies two steps of 2 above 1, but is
        // refused because 5 itself is not divisible by 2.
        Expect(*before, {{L"10", false, L"Between 1 and 9, {min}!"}, {L"5", false, L"Step 2"}},
               L"registered");
    }
    // The registration ended with the block above, so the factory no longer refers to the texts
    // when they are destroyed.
    texts.reset();
    auto after = Make(L"<E><Validator type='numericRange' min='1' max='9'/></E>");
    Expect(*after, {{L"10", false, L"Numeric value must be within 1 and 9"}}, L"after the owner went");
    // A validator made while the owner was there (a field of a window left
    // open when another window closes) never reaches the texts gone with it.
    Expect(*before, {{L"10", false, L"Numeric value must be within 1 and 9"}}, L"made before the owner went");
}

TEST(Validators, AnEarlierRegistrationCountsAgainWhenALaterOneEnds) {
    LanguageTexts first;
    LanguageTexts second;
    CValidatorFactory& factory = CValidatorFactory::GetInstance();
    auto firstRegistration = factory.SetTextResource(&first);
    {
        auto secondRegistration = factory.SetTextResource(&second);
        EXPECT_EQ(factory.GetTextResource(), &second);
    }
    EXPECT_EQ(factory.GetTextResource(), &first);
    // Ending out of order leaves the later one current.
    auto third = factory.SetTextResource(&second);
    // The first registration ends while the third is current. Once the third ends as well, the
    // lookup gives null and does not fall back to the first.
    firstRegistration.Reset();
    EXPECT_EQ(factory.GetTextResource(), &second);
    third.Reset();
    EXPECT_EQ(factory.GetTextResource(), nullptr);
}

} // namespace
