#pragma once
// CHartXMLBuilder: the request documents of the FDT HART communication schema
// (connect, disconnect, data exchange, abort), written as the XML platform
// writes the filled-in templates, with every value escaped. The schema
// version decides whether a connect may carry the system tag.
// Thread: the build operations keep no state and may run on several threads
// at once; SetSchemaVersion needs the caller's serialisation against
// BuildConnectRequest. Owner: the HART device access.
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
