#pragma once
// IUIService: the device model's answerer for the user interfaces: layouts,
// ViewData, ControlData, engineering values typed by the user and the edit
// actions of parameters. A parameter-set id names the data set to work on
// (1 offline, 2 online); every result is a new text owned by the caller.
// Thread: the frame's thread for requests, the DTM core's worker for the
// edit actions and the documentation service's layouts.
// Owner: the device model.
#include <cstdint>
#include <memory>
#include <string>

class CBrandingManager;
class CUserInfo;
class IParameterDescriptionBuilder;

class IUIService {
public:
    virtual ~IUIService() = default;
    virtual std::wstring GetViewData(std::int32_t parameterSetId, const std::wstring& controlList) = 0;
    // Whether a parameter of the ListOfControls has a pre-edit action (the
    // view data's preEditActionFlag), without building the view data.
    virtual bool HasPreEditAction(std::int32_t parameterSetId, const std::wstring& controlList) = 0;
    virtual std::wstring GetViewData(const CUserInfo* user, const std::wstring& progId,
                                     std::int32_t parameterSetId, std::int32_t viewId) = 0;
    virtual std::wstring GetLayoutDescription(const CUserInfo* user, const std::wstring& progId,
                                              std::int32_t parameterSetId) = 0;
    virtual std::wstring GetMenuLayoutDescription(const CUserInfo* user, const std::wstring& progId,
                                                  std::int32_t parameterSetId, std::int32_t menuId) = 0;
    virtual std::wstring GetParameterDescription(std::int32_t parameterSetId, std::int32_t parameterId,
                                                 std::int32_t* kind) = 0;
    virtual std::wstring GetParameterDescription(std::int32_t parameterSetId, std::int32_t parameterId) = 0;
    // Whether the description of the value shows it available (in the
    // online set: the device's value now); a printout asks it too.
    virtual bool ShowsDevicesValue(std::int32_t parameterSetId, std::int32_t parameterId) = 0;
    // The error text; empty when the value was accepted. Never throws.
    virtual std::wstring SetEngineeringValue(std::int32_t parameterSetId, std::int32_t parameterId,
                                             const std::wstring& value) = 0;
    virtual void SetParameterDescriptionBuilder(std::unique_ptr<IParameterDescriptionBuilder> builder) = 0;
    virtual void ExecutePreEditActions(std::int32_t parameterSetId, const std::wstring& layout,
                                       std::int32_t viewId) = 0;
    virtual void ExecutePreEditActions(std::int32_t parameterSetId, const std::wstring& controlList) = 0;
    virtual void ExecutePostEditAction(std::int32_t parameterSetId, std::int32_t parameterId) = 0;
    virtual void SetBrandingManager(CBrandingManager* brandingManager) = 0;
    virtual void SetMaxValueAge(std::int32_t seconds) = 0;
};
