#pragma once
#include "platform/com/Variant.h"

#include <map>
#include <string>

class CStreamWrapper;

// IRepository: a persistent store of named VARIANTs saved with the data set.
class IRepository {
public:
    virtual ~IRepository() = default;
    virtual void Set(const std::wstring& name, const VARIANT& value) = 0;
    virtual Variant Get(const std::wstring& name) const = 0;
    virtual bool Contains(const std::wstring& name) const = 0;
    virtual void Save(CStreamWrapper& stream) const = 0;
    virtual void Load(CStreamWrapper& stream) = 0;
    virtual bool IsDirty() const = 0;
    virtual void ClearDirty() = 0;
};

// CRepository: the repository with its block layout: the number of entries,
// then name (text) and value (VARIANT) of each, in name order compared by
// UTF-16 code units. Created empty and dirty; loading leaves it clean.
// Values are the fixed-size types, VT_BSTR, VT_EMPTY and null objects; any
// other type is refused with CBaseException 522 when set or read.
// Thread: not thread-safe; its users serialise access. Owner: the data-set
// persistence.
class CRepository : public IRepository {
public:
    // Stores a copy; a failed copy throws ComError.
    void Set(const std::wstring& name, const VARIANT& value) override;
    // A copy; a missing name throws std::runtime_error "CRepository: Item not found".
    Variant Get(const std::wstring& name) const override;
    // Optional entries are asked for first: a miss is no failure.
    bool Contains(const std::wstring& name) const override { return m_values.contains(name); }
    void Save(CStreamWrapper& stream) const override;
    // Adds the stored entries to the present ones; a block that ends early
    // fails and keeps the entries read so far.
    void Load(CStreamWrapper& stream) override;
    // Sets every entry of the other repository here.
    void Merge(const CRepository& other);
    bool IsDirty() const override { return m_dirty; }
    void ClearDirty() override { m_dirty = false; }

private:
    struct Utf16Order {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };

    std::map<std::wstring, Variant, Utf16Order> m_values;
    bool m_dirty = true;
};
