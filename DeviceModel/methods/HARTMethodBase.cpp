/*
 * Gives a method its HART library and masks at construction, because Run throws when no library
 * has been set.
 */
#include "DeviceModel/methods/HARTMethodBase.h"

// The base gets a copy of labelKey, not a move, because the library is built from it afterwards.
CHARTMethodBase::CHARTMethodBase(CMethodEnvironment* environment, std::int32_t id, std::wstring name,
                                 std::wstring labelKey, std::wstring helpKey, bool workingCopy)
    : CMethodBase(environment, id, std::move(name), labelKey, std::move(helpKey), workingCopy),
      m_hartLibrary(std::make_unique<CHARTBuiltInLibrary>(labelKey, environment)),
      m_hartMasks(std::make_unique<CHARTBuiltInMasks>()) {
    m_hartMasks->Reset();
    m_hartLibrary->SetMasks(m_hartMasks.get());
    SetLibraryAndMasks(m_hartLibrary.get(), m_hartMasks.get());
}

CHARTMethodBase::~CHARTMethodBase() = default;
