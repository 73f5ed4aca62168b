#pragma once
// CExportServiceBase: publishes the exported parameters as DTM variables in
// the FDT parameter document (ExportedVariables/fdt:DtmVariables) and takes
// changed values back from such a document.
// Both directions work on the offline data set (id 1) directly, without
// switching the shared selection, which device replies on the worker thread
// write through; both hold the data sets' lock meanwhile. Import applies only
// variables of exported parameters.
// Thread: the DTM core's. Owner: the device model; the collaborators are
// borrowed.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "DeviceModel/services/IExportService.h"
#include "framework/foundation/LogLevel.h"

class CPrimitiveParameter;
class IAuditService;
class ICommonServices;
class IDTMNotification;
class IParameters;
class IVirtualMemory;
class XmlNode;

class CExportServiceBase : public IExportService {
public:
    static constexpr std::uint32_t kExportedDataSet = 1;

    CExportServiceBase(IParameters* parameters, IAuditService* auditService, ICommonServices* commonServices,
                       IDTMNotification* notification);
    ~CExportServiceBase() override;
    CExportServiceBase(const CExportServiceBase&) = delete;
    CExportServiceBase& operator=(const CExportServiceBase&) = delete;

    bool AddExportedParameter(std::uint32_t parameterId) override;
    void ExportVariables(XmlDocument* document) override;
    void ImportVariables(XmlDocument* document) override;

protected:
    IParameters* GetParameters() const { return m_parameters; }
    ICommonServices* GetCommonServices() const { return m_commonServices; }
    void Log(LogLevel level, const std::wstring& title, const std::wstring& detail) const;

private:
    void WriteVariables(XmlDocument& document, IVirtualMemory& dataSet);
    // The variable of one parameter appended to the list; nothing for a kind
    // or value type that is not exported.
    void ExportVariable(XmlDocument& document, const XmlNode& variables, CPrimitiveParameter& parameter);
    bool WriteVariableValue(XmlDocument& document, const XmlNode& variable, CPrimitiveParameter& parameter);
    void ImportVariable(const XmlNode& variable, IVirtualMemory& dataSet);
    bool ImportVariableValue(const XmlNode& variable, CPrimitiveParameter& parameter,
                             std::wstring& errorText);
    bool SetValueWithAudit(CPrimitiveParameter& parameter, const std::wstring& text, std::wstring& errorText);

    ICommonServices* m_commonServices; // not owned; may be null
    IParameters* m_parameters;         // not owned
    IAuditService* m_auditService;     // not owned; may be null
    IDTMNotification* m_notification;  // not owned; may be null
    std::set<std::uint32_t> m_exportedSet;
    std::vector<std::uint32_t> m_exportedList;
};
