#pragma once
// CKnownDeviceTypes: the device types that the DTM's information document
// names, each by its version name and device identity, in the document's
// order. The document is parsed and translated once per process for its text
// and the language table's texts (names may be translated), so that a data
// set's load decides on its device type without building the document again.
// A read that failed part-way keeps the types before the failure and throws
// the failure to a search that finds no type before it, as a walk through
// the document would.
// Thread: any; an object is never changed once made, and the one kept for
// the process is guarded by a lock of its own. Owner: shared by its users.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CDeviceType;

class CKnownDeviceTypes {
public:
    // The manufacturer id and the device type id.
    using Identity = std::pair<std::uint32_t, std::uint32_t>;
    struct Known {
        std::wstring name;
        std::optional<Identity> identity; // none where the description names no device
    };

    // The device types of the information text with the language table's
    // texts of now.
    static std::shared_ptr<const CKnownDeviceTypes> For(const std::wstring& information);
    // None when the ids are missing or unreadable.
    static std::optional<Identity> IdentityOf(const CDeviceType& type);

    // Throws the read's failure when the document itself did not load.
    void RequireDocument() const;
    // The first type named so, null when none is; throws the read's failure
    // when it came before any type of the name.
    const Known* Find(const std::wstring& name) const;

    CKnownDeviceTypes(std::vector<Known> types, std::exception_ptr failure, bool documentLoaded);

private:
    static std::shared_ptr<const CKnownDeviceTypes> Read(const std::wstring& information);

    const std::vector<Known> m_types;
    const std::exception_ptr m_failure;
    const bool m_documentLoaded;
};
