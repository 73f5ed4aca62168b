#pragma once
// CDTMProxy: a short-lived representative of one child DTM, named by its
// system tag. It fetches the child from the frame on first need (once per
// proxy), reads and writes the child's FDT parameter document through the
// child's IDtmParameter, and gives the child back when it ends.
// Thread: the DTM's apartment, for one call. Owner: its creator (a channel
// call); the container services are not owned.
#include "platform/com/ComPtr.h"
#include "platform/xml/XmlDocument.h"

#include <string>

class CBusInformation;
class IContainerServices;
struct IDtmParameter;

class CDTMProxy {
public:
    CDTMProxy(IContainerServices& containerServices, std::wstring systemTag);
    ~CDTMProxy();
    CDTMProxy(const CDTMProxy&) = delete;
    CDTMProxy& operator=(const CDTMProxy&) = delete;

    // 539 when the frame has no DTM for the tag.
    ComPtr<IUnknown> LoadDTM();
    void ReleaseDTM();
    // The child's whole parameter document (path "FDT"); 540 without
    // IDtmParameter, 526 when the text does not parse.
    XmlDocument GetParameterDocument();
    // 541 unless the child accepts the document.
    void SetParameterDocument(const std::wstring& document);
    // Writes the bus information into the child's parameter document and
    // checks that the child kept it (541 otherwise).
    void SetBusInformation(const CBusInformation& busInformation);

    const std::wstring& GetSystemTag() const { return m_systemTag; }

private:
    ComPtr<IDtmParameter> ChildParameters(const wchar_t* function);

    const std::wstring m_systemTag;
    IContainerServices& m_containerServices;
    ComPtr<IUnknown> m_child;
};
