#pragma once
// Makes a descriptor for a parameter the first time it is asked for and
// keeps it by parameter id; every later request re-reads the description
// into the same object. A parameter whose kind has no descriptor is not
// kept: the DTM is asked again next time.
// Thread: the control's window thread. Owner: the edit model; the factory
// owns every descriptor it hands out.
#include "platform/com/ComPtr.h"
#include "platform/satellite/IParameterAccess.h"
#include "ui/descriptors/IDirectParameterAccess.h"

#include <map>
#include <memory>

class CParameterDescriptionFactory : public IDirectParameterAccess {
public:
    explicit CParameterDescriptionFactory(IParameterAccess* access);
    ~CParameterDescriptionFactory() override;
    CParameterDescriptionFactory(const CParameterDescriptionFactory&) = delete;
    CParameterDescriptionFactory& operator=(const CParameterDescriptionFactory&) = delete;

    // The key is the parameter id alone: the object is re-read from the
    // data source of the latest request.
    IParameterDescription* GetParameterDescription(LONG dataSourceId, LONG parameterId) override;

private:
    std::unique_ptr<IParameterDescription> CreateDescriptor(LONG dataSourceId, LONG parameterId);

    ComPtr<IParameterAccess> m_access;
    std::map<LONG, std::unique_ptr<IParameterDescription>> m_cache;
};
