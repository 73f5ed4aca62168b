#pragma once
// The white identification band of a control: the device picture on the
// left, the company logo on the right, and between them the DTM's name, the
// device category and the manufacturer. Pictures taller than the band allows
// are scaled down; a picture that cannot be loaded removes the old one.
//
// Thread: the control's window thread. Owner: the control shell (a member);
// the area owns its bitmaps and its brush.
#include "platform/windowing/Dialog.h"
#include "ui/framework/IIdentificationArea.h"
#include "ui/framework/IInternalUpdateUI.h"

class CIdentificationArea : public DialogObject, public IInternalUpdateUI, public IIdentificationArea {
public:
    static constexpr COLORREF kBackground = RGB(255, 255, 255);

    CIdentificationArea() = default;
    ~CIdentificationArea() override;

    // The dialog as a child of the parent (modeless).
    HWND Create(HWND parent);
    // The window height taken when the dialog initialised; 0 before.
    int GetHeight() const { return m_height; }

    void UpdateUI(LONG, const std::wstring&) override {}

    bool SetName(const std::wstring& text) override;
    bool SetCategory(const std::wstring& text) override;
    bool SetManufacturer(const std::wstring& text) override;
    void SetDeviceImage(HBITMAP bitmap) override;
    void SetDeviceImageFromResource(UINT bitmapId) override;
    void SetDeviceImageFromFile(const std::wstring& path) override;
    void SetLogo(HBITMAP bitmap) override;
    void SetLogoFromResource(UINT bitmapId) override;
    void SetLogoFromFile(const std::wstring& path) override;

    // The size a picture of that size is shown at: scaled down to the limit
    // of height - 20 when taller, else its own.
    SIZE ScaledSize(SIZE picture) const;

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

private:
    enum class Picture { kDevice, kLogo };

    void OnInitDialog();
    void Layout();
    // Loads a picture from a file (module null) or a bitmap resource.
    void LoadPicture(Picture which, HINSTANCE module, const wchar_t* name);
    void CopyPicture(Picture which, HBITMAP bitmap);
    void ReplacePicture(Picture which, HBITMAP bitmap);
    HBITMAP& Owned(Picture which) { return which == Picture::kDevice ? m_deviceBitmap : m_logoBitmap; }
    Window& Frame(Picture which) { return which == Picture::kDevice ? m_devicePicture : m_logoPicture; }

    int m_height = 0;
    int m_pictureLimit = 0;
    HBITMAP m_logoBitmap = nullptr;
    HBITMAP m_deviceBitmap = nullptr;
    HBRUSH m_background = nullptr;
    Window m_devicePicture;
    Window m_logoPicture;
};
