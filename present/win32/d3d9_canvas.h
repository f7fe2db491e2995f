// The Direct3D 9 canvas: the frame goes into a texture, drawn as two triangles onto a windowed
// device's back buffer and presented on the vertical blank. Direct3D 9 is loaded at run time, so
// the program also starts where it is missing (and then shows its pictures with GDI).
#pragma once
#include <d3d9.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "system_library.h"
#include "window_canvas.h"

namespace present {

class Direct3D9 {
 public:
  // Null with the reason when the library, its entry or a usable display format is missing.
  static std::unique_ptr<Direct3D9> load(std::string& error);
  IDirect3D9& get() const { return *d3d_.get(); }

 private:
  Direct3D9() = default;
  SystemLibrary library_{L"d3d9.dll"};  // declared first: freed after the interface is released
  ComPtr<IDirect3D9> d3d_;
};

class D3d9Canvas final : public WindowCanvas {
 public:
  // Null with the failing step and its result when no device can be made for the window.
  static std::unique_ptr<D3d9Canvas> open(IDirect3D9& d3d, HWND window, std::int32_t width, std::int32_t height,
                                          bool vsync, std::string& error);

  bool present(const Surface& frame) override;
  bool show_last_frame() override;
  bool waits_for_vertical_blank() const override { return vsync_; }

 private:
  struct Texture {
    ComPtr<IDirect3DTexture9> texture;
    std::int32_t width = 0, height = 0;                  // the part in use
    std::int32_t storage_width = 0, storage_height = 0;  // powers of two where the device asks for them
  };

  D3d9Canvas() = default;
  // The frame's texture, made again after a reset when it lives in the device's own memory.
  HRESULT make_resources();
  void release_resources();
  void set_states();
  HRESULT make_texture(Texture& texture, std::int32_t width, std::int32_t height, DWORD usage, D3DPOOL pool);
  // Whether frames can be drawn; restores a lost device once the system lets it.
  bool usable();
  bool draw();
  // Draws the frame `factor` times enlarged into enlarged_; false when that cannot be done.
  bool enlarge(std::int32_t factor);
  void draw_texture(const Texture& texture, float x, float y, float width, float height, D3DTEXTUREFILTERTYPE filter);

  ComPtr<IDirect3DDevice9> device_;
  D3DPRESENT_PARAMETERS params_{};
  D3DCAPS9 caps_{};
  Texture frame_;
  Texture enlarged_;
  std::int32_t enlarged_factor_ = 0;
  std::int32_t width_ = 0, height_ = 0;
  bool dynamic_ = false;  // frame_ is a dynamic texture in the device's memory, rewritten whole
  bool vsync_ = false;
  bool has_frame_ = false;
  bool lost_ = false;
};

}  // namespace present
