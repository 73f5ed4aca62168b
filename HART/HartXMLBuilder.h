#pragma once
// CHartXMLBuilder: the request documents of the FDT HART communication schema
// (connect, disconnect, data exchange, abort). Each is built from a fresh copy
// of its template through the DOM, so every value is escaped. The schema
// version decides whether a connect may carry the system tag.
// Thread: no lock; its owner uses it on one thread at a time. Owner: the HART
// device access.
#include "framework/foundation/SchemaVersion.h"

#include <cstdint>
#include <string>

class CHartXMLBuilder {
public:
    virtual ~CHartXMLBuilder() = default;

    void SetSchemaVersion(const SchemaVersion& version) { m_schemaVersion = version; }
    const SchemaVersion& GetSchemaVersion() const { return m_schemaVersion; }

    std::wstring BuildConnectRequest(const std::wstring& tag, std::uint8_t shortAddress,
                                     const std::wstring& systemTag) const;
    std::wstring BuildDisconnectRequest(const std::wstring& communicationReference) const;
    // `requestData`: two hexadecimal digits per byte; empty for no data.
    std::wstring BuildDataExchangeRequest(std::uint8_t commandNumber,
                                          const std::wstring& communicationReference,
                                          const std::wstring& requestData) const;
    std::wstring BuildAbortRequest(const std::wstring& communicationReference) const;

private:
    SchemaVersion m_schemaVersion;
};
