#include "d3d9_canvas.h"

#include <array>
#include <cstring>

#include "present/picture_fit.h"
#include "system_error.h"

namespace present {
namespace {

using Direct3DCreate9Function = IDirect3D9*(WINAPI*)(UINT);

constexpr D3DFORMAT frame_format = D3DFMT_X8R8G8B8;  // 0xAARRGGBB pixels as they are, alpha unused

// Pre-transformed vertices: positions are pixels on the back buffer.
struct Vertex {
  float x, y, z, rhw, u, v;
};
constexpr DWORD vertex_format = D3DFVF_XYZRHW | D3DFVF_TEX1;

std::int32_t power_of_two_at_least(std::int32_t n) {
  std::int32_t p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

std::unique_ptr<Direct3D9> Direct3D9::load(std::string& error) {
  std::unique_ptr<Direct3D9> loaded(new Direct3D9());
  const auto create = loaded->library_.function<Direct3DCreate9Function>("Direct3DCreate9");
  if (!create) {
    error = loaded->library_ ? "d3d9.dll has no Direct3DCreate9" : last_error_text("LoadLibrary d3d9.dll");
    return nullptr;
  }
  *loaded->d3d_.put() = create(D3D_SDK_VERSION);
  if (!loaded->d3d_) {
    error = "Direct3DCreate9 failed";
    return nullptr;
  }
  // Kept only when the primary display offers a mode of 8:8:8 or 16-bit pixels.
  IDirect3D9& d3d = loaded->get();
  const bool usable_format = d3d.GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8) > 0 ||
                             d3d.GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_R5G6B5) > 0 ||
                             d3d.GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X1R5G5B5) > 0;
  if (!usable_format) {
    error = "the primary display offers no 32-bit or 16-bit mode to Direct3D 9";
    return nullptr;
  }
  return loaded;
}

std::unique_ptr<D3d9Canvas> D3d9Canvas::open(IDirect3D9& d3d, HWND window, std::int32_t width, std::int32_t height,
                                             bool vsync, std::string& error) {
  std::unique_ptr<D3d9Canvas> canvas(new D3d9Canvas());
  canvas->width_ = width;
  canvas->height_ = height;
  HRESULT result = d3d.GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &canvas->caps_);
  if (FAILED(result)) {
    error = hresult_text("Direct3D 9 GetDeviceCaps", result);
    return nullptr;
  }
  RECT client{};
  GetClientRect(window, &client);
  D3DPRESENT_PARAMETERS& params = canvas->params_;
  // The back buffer has the client area's size (the whole desktop for a full screen), so the
  // fitted picture is drawn at its final size and the present copies it 1:1.
  params.BackBufferWidth = static_cast<UINT>(client.right > 0 ? client.right : width);
  params.BackBufferHeight = static_cast<UINT>(client.bottom > 0 ? client.bottom : height);
  params.BackBufferFormat = D3DFMT_UNKNOWN;  // the desktop's
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = window;
  params.Windowed = TRUE;
  canvas->vsync_ = vsync && (canvas->caps_.PresentationIntervals & D3DPRESENT_INTERVAL_ONE) != 0;
  params.PresentationInterval = canvas->vsync_ ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  // FPU_PRESERVE: the effects' arithmetic must keep the precision and rounding it had.
  result =
      d3d.CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                       D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &params, canvas->device_.put());
  if (FAILED(result)) {
    error = hresult_text("Direct3D 9 CreateDevice", result);
    return nullptr;
  }
  canvas->dynamic_ = (canvas->caps_.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0;
  canvas->set_states();
  result = canvas->make_resources();
  if (FAILED(result)) {
    error = hresult_text("Direct3D 9 CreateTexture", result);
    return nullptr;
  }
  return canvas;
}

HRESULT D3d9Canvas::make_texture(Texture& texture, std::int32_t width, std::int32_t height, DWORD usage, D3DPOOL pool) {
  const DWORD caps = caps_.TextureCaps;
  const bool powers_of_two = (caps & D3DPTEXTURECAPS_POW2) != 0 && (caps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) == 0;
  texture.width = width;
  texture.height = height;
  texture.storage_width = powers_of_two ? power_of_two_at_least(width) : width;
  texture.storage_height = powers_of_two ? power_of_two_at_least(height) : height;
  if (texture.storage_width > static_cast<std::int32_t>(caps_.MaxTextureWidth) ||
      texture.storage_height > static_cast<std::int32_t>(caps_.MaxTextureHeight))
    return D3DERR_NOTAVAILABLE;
  return device_->CreateTexture(static_cast<UINT>(texture.storage_width), static_cast<UINT>(texture.storage_height), 1,
                                usage, frame_format, pool, texture.texture.put(), nullptr);
}

HRESULT D3d9Canvas::make_resources() {
  if (frame_.texture) return D3D_OK;
  // A dynamic texture is rewritten whole every frame without the driver keeping a copy; a managed
  // one, where the device has no dynamic textures, survives a reset by itself.
  HRESULT result = dynamic_ ? make_texture(frame_, width_, height_, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT)
                            : make_texture(frame_, width_, height_, 0, D3DPOOL_MANAGED);
  if (FAILED(result) && dynamic_) {
    dynamic_ = false;
    result = make_texture(frame_, width_, height_, 0, D3DPOOL_MANAGED);
  }
  if (FAILED(result)) frame_ = Texture{};
  return result;
}

void D3d9Canvas::release_resources() {
  enlarged_ = Texture{};
  enlarged_factor_ = 0;
  if (dynamic_) frame_ = Texture{};
}

void D3d9Canvas::set_states() {
  IDirect3DDevice9& d = *device_.get();
  d.SetFVF(vertex_format);
  d.SetRenderState(D3DRS_LIGHTING, FALSE);
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  d.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

bool D3d9Canvas::usable() {
  if (lost_) {
    const HRESULT state = device_->TestCooperativeLevel();
    if (state == D3DERR_DEVICENOTRESET) {
      release_resources();
      if (FAILED(device_->Reset(&params_))) return false;
      set_states();  // a reset forgets them
      // A dynamic texture comes back empty: there is no last frame until the next one.
      if (dynamic_) has_frame_ = false;
    } else if (FAILED(state)) {
      return false;  // still lost: frames are not shown until the system gives the device back
    }
    lost_ = false;
  }
  return SUCCEEDED(make_resources());
}

bool D3d9Canvas::present(const Surface& frame) {
  if (frame.width != width_ || frame.height != height_ || !usable()) return false;
  D3DLOCKED_RECT locked{};
  if (FAILED(frame_.texture->LockRect(0, &locked, nullptr, dynamic_ ? D3DLOCK_DISCARD : 0))) return false;
  const std::size_t row_bytes = static_cast<std::size_t>(width_) * sizeof(std::uint32_t);
  auto* target = static_cast<std::uint8_t*>(locked.pBits);
  for (std::int32_t y = 0; y < height_; ++y)
    std::memcpy(target + static_cast<std::ptrdiff_t>(y) * locked.Pitch, frame.row(y), row_bytes);
  frame_.texture->UnlockRect(0);
  has_frame_ = true;
  return draw();
}

bool D3d9Canvas::show_last_frame() { return has_frame_ && usable() && draw(); }

void D3d9Canvas::draw_texture(const Texture& texture, float x, float y, float width, float height,
                              D3DTEXTUREFILTERTYPE filter) {
  // Corners half a pixel up and left put texel centres on pixel centres, so a 1:1 or whole
  // enlargement samples every texel exactly.
  const float left = x - 0.5f, top = y - 0.5f, right = x + width - 0.5f, bottom = y + height - 0.5f;
  const float u = static_cast<float>(texture.width) / static_cast<float>(texture.storage_width);
  const float v = static_cast<float>(texture.height) / static_cast<float>(texture.storage_height);
  const std::array<Vertex, 4> strip{{
      {left, top, 0.0f, 1.0f, 0.0f, 0.0f},
      {right, top, 0.0f, 1.0f, u, 0.0f},
      {left, bottom, 0.0f, 1.0f, 0.0f, v},
      {right, bottom, 0.0f, 1.0f, u, v},
  }};
  IDirect3DDevice9& d = *device_.get();
  d.SetTexture(0, texture.texture.get());
  d.SetSamplerState(0, D3DSAMP_MINFILTER, filter);
  d.SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
  d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip.data(), sizeof(Vertex));
}

bool D3d9Canvas::enlarge(std::int32_t factor) {
  if (enlarged_factor_ != factor) {
    enlarged_ = Texture{};
    enlarged_factor_ = factor;
    if (FAILED(make_texture(enlarged_, factor * width_, factor * height_, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT)))
      enlarged_ = Texture{};
  }
  if (!enlarged_.texture) return false;
  ComPtr<IDirect3DSurface9> target, back_buffer;
  if (FAILED(enlarged_.texture->GetSurfaceLevel(0, target.put())) ||
      FAILED(device_->GetRenderTarget(0, back_buffer.put())) || FAILED(device_->SetRenderTarget(0, target.get())))
    return false;
  draw_texture(frame_, 0.0f, 0.0f, static_cast<float>(enlarged_.width), static_cast<float>(enlarged_.height),
               D3DTEXF_POINT);
  device_->SetRenderTarget(0, back_buffer.get());
  return true;
}

bool D3d9Canvas::draw() {
  const PictureFit fit = fit_picture(static_cast<std::int32_t>(params_.BackBufferWidth),
                                     static_cast<std::int32_t>(params_.BackBufferHeight), width_, height_);
  IDirect3DDevice9& d = *device_.get();
  if (FAILED(d.BeginScene())) return false;
  // Nearest-neighbour to a whole enlargement, then the one linear step down to the fitted size;
  // without a render target the reduction starts from the picture itself.
  const bool sharp = fit.reduce && fit.factor > 1 && enlarge(fit.factor);
  d.Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
  draw_texture(sharp ? enlarged_ : frame_, static_cast<float>(fit.x), static_cast<float>(fit.y),
               static_cast<float>(fit.width), static_cast<float>(fit.height),
               fit.reduce ? D3DTEXF_LINEAR : D3DTEXF_POINT);
  d.EndScene();
  const HRESULT result = d.Present(nullptr, nullptr, nullptr, nullptr);
  if (result == D3DERR_DEVICELOST) lost_ = true;
  return SUCCEEDED(result);
}

}  // namespace present
