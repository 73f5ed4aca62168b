#pragma once
// CLookupService: parameter and command names by id and ids by name (command
// names under the command number plus 30000). The first registration wins
// in each direction; names compare by code unit, case-sensitive.
// Thread: the device model's. Owner: CCommonServices.
#include <string>
#include <unordered_map>

#include "DeviceModel/parameters/INameLookup.h"

class CLookupService : public INameLookup {
public:
    CLookupService();
    CLookupService(const CLookupService&) = delete;
    CLookupService& operator=(const CLookupService&) = delete;

    // "No name for <id>" for an unregistered id.
    std::wstring GetNameForID(std::int32_t id) const override;
    std::int32_t GetIDForName(const std::wstring& name) const override;
    void AddName(std::int32_t id, const std::wstring& name) override;
    bool HasName(const std::wstring& name) const override { return m_idsByName.contains(name); }
    bool HasID(std::int32_t id) const override { return m_namesById.contains(id); }

private:
    // Each name is stored once, as a key of m_idsByName, whose nodes never move.
    std::unordered_map<std::wstring, std::int32_t> m_idsByName;
    std::unordered_map<std::int32_t, const std::wstring*> m_namesById;
};
