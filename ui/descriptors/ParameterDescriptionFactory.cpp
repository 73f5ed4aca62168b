/*
 * Answers a request from the cache by refreshing the object already there, or asks the DTM for a
 * kind code and a text and builds the class that fits the code. The object enters the cache only
 * once its constructor has finished, so a failed call or a raising constructor leaves the cache as
 * it was.
 */
#include "ui/descriptors/ParameterDescriptionFactory.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "ui/descriptors/EnumDescriptors.h"
#include "ui/descriptors/ValueArrayDescriptor.h"
#include "ui/descriptors/ValueDescriptors.h"

namespace {
// The codes are compared with the number the DTM call fills in, so they must keep their values.
// The gaps, 4 and 5, end in the default branch and give null.
enum EDescriptorKind : LONG {
    eNumericKind = 0,
    eStringKind = 1,
    eEnumKind = 2,
    eBitEnumKind = 3,
    eDateOrTimeKind = 6,
    eValueArrayKind = 7,
};
} // namespace

CParameterDescriptionFactory::CParameterDescriptionFactory(IParameterAccess* access) : m_access(access) {}

CParameterDescriptionFactory::~CParameterDescriptionFactory() = default;

IParameterDescription* CParameterDescriptionFactory::GetParameterDescription(LONG dataSourceId, LONG parameterId) {
    if (const auto cached = m_cache.find(parameterId); cached != m_cache.end()) {
        // Pointers handed out earlier see the new data too, since the object is the same. Its
        // class stays the one chosen at first, as the refresh ignores the kind.
        cached->second->Refresh(dataSourceId);
        return cached->second.get();
    }
    std::unique_ptr<IParameterDescription> created = CreateDescriptor(dataSourceId, parameterId);
    if (!created)
        return nullptr;
    return m_cache.emplace(parameterId, std::move(created)).first->second.get();
}

std::unique_ptr<IParameterDescription> CParameterDescriptionFactory::CreateDescriptor(LONG dataSourceId,
                                                                                      LONG parameterId) {
    if (!m_access)
        throw ComError(E_POINTER, L"No parameter access");
    // Matches no case, so a call that succeeds without setting the kind yields null.
    LONG kind = -1;
    Bstr answer;
    ThrowIfFailed(m_access->GetParameterDescription(dataSourceId, parameterId, &kind, answer.Put()),
                  L"The DTM gave no parameter description");
    const std::wstring text = answer.Str();
    IParameterAccess* access = m_access.Get();
    switch (kind) {
    case eNumericKind:
        return std::make_unique<CNumericParameterDescriptor>(dataSourceId, parameterId, access, text);
    case eStringKind:
        return std::make_unique<CStringParameterDescriptor>(dataSourceId, parameterId, access, text);
    case eEnumKind:
        return std::make_unique<CEnumParameterDescriptor>(dataSourceId, parameterId, access, text);
    case eBitEnumKind:
        return std::make_unique<CBitEnumParameterDescriptor>(dataSourceId, parameterId, access, text);
    case eDateOrTimeKind:
        return CDateOrTimeParameterDescriptor::Create(dataSourceId, parameterId, access, text);
    case eValueArrayKind:
        return std::make_unique<CFFValueArrayParameterDescriptor>(dataSourceId, parameterId, access, text);
    default:
        return nullptr;
    }
}
