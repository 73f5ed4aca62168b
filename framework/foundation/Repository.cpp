#include "framework/foundation/Repository.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/StreamWrapper.h"
#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"

#include <algorithm>
#include <stdexcept>

namespace {
void RequireStorable(const VARIANT& value, const wchar_t* method) {
    if (!CStreamWrapper::HasExactStoredForm(value))
        throw CBaseException(ZELMAR_LOCATION(method), ErrorCode::kStreamError,
                             L"Value type " + std::to_wstring(value.vt) + L" cannot be stored");
}
} // namespace

bool CRepository::Utf16Order::operator()(const std::wstring& a, const std::wstring& b) const {
    // Below the surrogates a character is its own UTF-16 unit, and names
    // rarely leave that range: they are compared in place, without copies.
    // A common beginning gives equal units whatever it holds, so only the
    // first difference is looked at.
    constexpr wchar_t kFirstSurrogate = 0xD800;
    const std::size_t common = std::min(a.size(), b.size());
    const auto [ourDifference, theirDifference] = std::mismatch(a.begin(), a.begin() + common, b.begin());
    if (ourDifference == a.begin() + common)
        return a.size() < b.size();
    if (*ourDifference >= kFirstSurrogate || *theirDifference >= kFirstSurrogate) {
        // Characters beyond U+FFFF sort as their surrogates do, as stored blocks expect.
        return WideToUtf16(a) < WideToUtf16(b);
    }
    return *ourDifference < *theirDifference;
}

void CRepository::Set(const std::wstring& name, const VARIANT& value) {
    RequireStorable(value, L"CRepository::Set");
    Variant copy;
    ThrowIfFailed(VariantCopy(&copy, &value));
    m_values.insert_or_assign(name, std::move(copy));
    m_dirty = true;
}

Variant CRepository::Get(const std::wstring& name) const {
    const auto found = m_values.find(name);
    if (found == m_values.end())
        throw std::runtime_error("CRepository: Item not found");
    Variant copy;
    ThrowIfFailed(VariantCopy(&copy, &found->second));
    return copy;
}

void CRepository::Save(CStreamWrapper& stream) const {
    stream.WriteDWORD(static_cast<DWORD>(m_values.size()));
    for (const auto& [name, value] : m_values) {
        stream.WriteString(name);
        stream.WriteVariant(value);
    }
}

void CRepository::Load(CStreamWrapper& stream) {
    const DWORD count = stream.ReadDWORD();
    for (DWORD i = 0; i < count; ++i) {
        const std::wstring name = stream.ReadString();
        const Variant value = stream.ReadVariant();
        RequireStorable(value, L"CRepository::Load");
        Set(name, value);
    }
    m_dirty = false;
}

void CRepository::Merge(const CRepository& other) {
    for (const auto& [name, value] : other.m_values)
        Set(name, value);
}
