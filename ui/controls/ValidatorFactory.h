#pragma once
// Makes the validator a layout or ControlData element asks for with its
// Validator child. The text source is registered by the control that owns
// it and goes with it: validators made afterwards use the source registered
// before, or the built-in texts. A custom factory, when registered, makes
// the validators of other types.
// Thread: the controls' window thread. Owner: process-wide; registered
// objects are not owned.
#include "ui/controls/Registrations.h"
#include "ui/framework/ITextResource.h"

#include <memory>

class IValidator;
class XmlNode;

class ICustomValidatorFactory {
public:
    virtual ~ICustomValidatorFactory() = default;
    virtual std::unique_ptr<IValidator> CreateValidator(const XmlNode& element) = 0;
};

class CValidatorFactory {
public:
    using TextRegistration = CRegistrations<ITextResource>::Handle;
    using CustomRegistration = CRegistrations<ICustomValidatorFactory>::Handle;

    virtual ~CValidatorFactory() = default;
    static CValidatorFactory& GetInstance();

    // Null registers nothing. The registration ends with the handle.
    [[nodiscard]] TextRegistration SetTextResource(ITextResource* texts) { return m_texts.Add(texts); }
    [[nodiscard]] CustomRegistration SetCustomFactory(ICustomValidatorFactory* factory) {
        return m_custom.Add(factory);
    }
    ITextResource* GetTextResource() const { return m_texts.Current(); }
    // The text source to give a validator: it asks whichever source is
    // registered when a text is needed (the built-in texts without one), so
    // that a validator made while another window's control was current never
    // reaches that source once its control has gone.
    ITextResource* CurrentTexts() { return &m_currentTexts; }

    // Null without a Validator child, for an unknown type or a bound that
    // does not convert.
    std::unique_ptr<IValidator> CreateValidator(const XmlNode& element) const;

private:
    class CCurrentTexts : public ITextResource {
    public:
        explicit CCurrentTexts(const CRegistrations<ITextResource>& texts) : m_texts(texts) {}
        std::wstring GetText(const std::wstring& key) override;
        std::wstring GetText(LONG id) override;

    private:
        const CRegistrations<ITextResource>& m_texts;
    };

    CRegistrations<ITextResource> m_texts;
    // Asked from a const factory; it holds no state of its own.
    mutable CCurrentTexts m_currentTexts{m_texts};
    CRegistrations<ICustomValidatorFactory> m_custom;
};
