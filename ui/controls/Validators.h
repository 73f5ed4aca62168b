#pragma once
// The input checks of the numeric controls: signed and unsigned integer
// ranges with an optional step, and a floating range. Rejections carry a
// message from the text source the validator was made with, or the built-in
// English text without one.
// Thread: the controls' window thread. Owner: the control that holds it;
// the text source is not owned and must outlive the validator.
#include "platform/windowing/WindowTypes.h"
#include "ui/text/NumberReader.h"

#include <cstdint>
#include <string>

class ITextResource;

class IValidator {
public:
    virtual ~IValidator() = default;
    // The value's text; the message changes with every call.
    virtual bool Validate(const std::wstring& value) = 0;
    virtual std::wstring GetErrorMessage() = 0;
};

class CValidatorBase : public IValidator {
public:
    std::wstring GetErrorMessage() override { return m_message; }

protected:
    explicit CValidatorBase(ITextResource* texts) : m_texts(texts) {}
    std::wstring Text(LONG id) const;
    void Reject(LONG id) { m_message = Text(id); }
    void RejectRange(const std::wstring& minimum, const std::wstring& maximum);
    void RejectStep(const std::wstring& step);
    void Clear() { m_message.clear(); }
    // Reads the value by the one number rule; a text that is no number is
    // rejected with `formatText` (a comma with its own text), one beyond the
    // type with the range of the bounds given.
    bool Read(const std::wstring& value, NumberType type, LONG formatText, const std::wstring& minimum,
              const std::wstring& maximum, NumberReading& reading);

private:
    ITextResource* m_texts; // not owned
    std::wstring m_message;
};

class CValidatorNumericRange : public CValidatorBase {
public:
    CValidatorNumericRange(std::int64_t minimum, std::int64_t maximum, std::int64_t step,
                           ITextResource* texts);
    bool Validate(const std::wstring& value) override;

private:
    std::int64_t m_minimum;
    std::int64_t m_maximum;
    std::int64_t m_step;
};

class CValidatorNumericRangeUnsigned : public CValidatorBase {
public:
    CValidatorNumericRangeUnsigned(std::uint64_t minimum, std::uint64_t maximum, std::uint64_t step,
                                   ITextResource* texts);
    bool Validate(const std::wstring& value) override;

private:
    std::uint64_t m_minimum;
    std::uint64_t m_maximum;
    std::uint64_t m_step;
};

class CValidatorNumericRange_double : public CValidatorBase {
public:
    // `type` is Float for a single-precision value, which loses what
    // underflows to zero in it.
    CValidatorNumericRange_double(double minimum, double maximum, ITextResource* texts,
                                  NumberType type = NumberType::Double);
    bool Validate(const std::wstring& value) override;

private:
    double m_minimum;
    double m_maximum;
    NumberType m_type;
};
