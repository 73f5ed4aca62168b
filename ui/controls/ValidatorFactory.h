#pragma once
// Makes the validator a layout or ControlData element asks for with its
// Validator child. The text source is registered by the control that owns
// it and goes with it: validators made afterwards use the source registered
// before, or the built-in texts. A custom factory, when registered, makes
// the validators of other types.
// Thread: the controls' window thread. Owner: process-wide; registered
// objects are not owned.
#include "ui/controls/Registrations.h"

#include <memory>

class ITextResource;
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

    // Null without a Validator child, for an unknown type or a bound that
    // does not convert.
    std::unique_ptr<IValidator> CreateValidator(const XmlNode& element) const;

private:
    CRegistrations<ITextResource> m_texts;
    CRegistrations<ICustomValidatorFactory> m_custom;
};
