#include "DeviceModel/parameters/LookupService.h"

#include "framework/foundation/BaseException.h"
#include "platform/system/SafeFormat.h"

namespace {
// Room for a transmitter's parameters, commands, methods and menu items without rehashing.
constexpr std::size_t kExpectedNames = 512;
} // namespace

CLookupService::CLookupService() {
    m_idsByName.reserve(kExpectedNames);
    m_namesById.reserve(kExpectedNames);
}

std::wstring CLookupService::GetNameForID(std::int32_t id) const {
    const auto found = m_namesById.find(id);
    return found == m_namesById.end() ? SafeFormat(L"No name for %d", id) : *found->second;
}

std::int32_t CLookupService::GetIDForName(const std::wstring& name) const {
    const auto found = m_idsByName.find(name);
    if (found == m_idsByName.end()) {
        throw CBaseException(FormatLocation(L"CLookupService::GetIDForName", "LookupService", __LINE__),
                             SafeFormat(L"no id for name %s found", name), L"");
    }
    return found->second;
}

void CLookupService::AddName(std::int32_t id, const std::wstring& name) {
    const auto stored = m_idsByName.try_emplace(name, id).first;
    m_namesById.try_emplace(id, &stored->first);
}
