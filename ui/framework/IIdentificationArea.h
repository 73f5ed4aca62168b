#pragma once
// The identification band of a control: device name, category, manufacturer,
// device picture and company logo.
// Thread: the control's window thread. Owner: the control shell.
#include "platform/windowing/WindowTypes.h"

#include <string>

class IIdentificationArea {
public:
    virtual ~IIdentificationArea() = default;
    virtual bool SetName(const std::wstring& text) = 0;
    virtual bool SetCategory(const std::wstring& text) = 0;
    virtual bool SetManufacturer(const std::wstring& text) = 0;
    // The caller keeps its bitmap.
    virtual void SetDeviceImage(HBITMAP bitmap) = 0;
    virtual void SetDeviceImageFromResource(UINT bitmapId) = 0;
    virtual void SetDeviceImageFromFile(const std::wstring& path) = 0;
    virtual void SetLogo(HBITMAP bitmap) = 0;
    virtual void SetLogoFromResource(UINT bitmapId) = 0;
    virtual void SetLogoFromFile(const std::wstring& path) = 0;
};
