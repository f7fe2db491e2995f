#include "win32_platform.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "failure_message.h"
#include "gdi_canvas.h"
#include "system_error.h"

namespace present {
namespace {

constexpr wchar_t window_class_name[] = L"demomenu window";
constexpr std::size_t max_queued_events = 1024;  // handed out every frame; a bound all the same
constexpr std::string_view gdi_canvas_setting = "gdi";

// An icon from 0xAARRGGBB pixels: the colour bitmap carries the alpha, and the mask says the same
// for the system's older drawing paths.
HICON make_icon(const Surface& picture) {
  if (picture.width <= 0 || picture.height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour) return nullptr;
  std::copy(picture.pixels.begin(), picture.pixels.end(), static_cast<std::uint32_t*>(bits));

  // One bit per pixel, set where the picture is transparent; rows padded to 16 bits.
  const std::size_t row_bytes = (static_cast<std::size_t>(picture.width) + 15) / 16 * 2;
  std::vector<std::uint8_t> mask_bits(row_bytes * static_cast<std::size_t>(picture.height), 0);
  for (std::int32_t y = 0; y < picture.height; ++y)
    for (std::int32_t x = 0; x < picture.width; ++x)
      if ((picture.at(x, y) >> 24) == 0)
        mask_bits[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x) / 8] |=
            static_cast<std::uint8_t>(0x80u >> (x % 8));
  HBITMAP mask = CreateBitmap(picture.width, picture.height, 1, 1, mask_bits.data());

  ICONINFO parts{};
  parts.fIcon = TRUE;
  parts.hbmMask = mask;
  parts.hbmColor = colour;
  HICON icon = mask ? CreateIconIndirect(&parts) : nullptr;
  if (mask) DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

// The primary display's rectangle on the desktop.
RECT primary_display_rect() {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return info.rcMonitor;
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Depth and refresh rate of a display's current mode; `device` null means the primary display.
DisplayMode current_mode(const wchar_t* device, RECT place) {
  DisplayMode mode{place.left, place.top, place.right - place.left, place.bottom - place.top, 32, 0};
  DEVMODEW settings{};
  settings.dmSize = sizeof(settings);
  if (EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &settings)) {
    if (settings.dmBitsPerPel > 0) mode.depth = static_cast<std::int32_t>(settings.dmBitsPerPel);
    mode.refresh = static_cast<std::int32_t>(settings.dmDisplayFrequency);
  }
  return mode;
}

BOOL CALLBACK add_display(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& list = *reinterpret_cast<std::vector<DisplayMode>*>(data);
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  const DisplayMode mode = current_mode(info.szDevice, info.rcMonitor);
  if (info.dwFlags & MONITORINFOF_PRIMARY)
    list.insert(list.begin(), mode);
  else
    list.push_back(mode);
  return TRUE;
}

}  // namespace

std::unique_ptr<Win32Platform> Win32Platform::create(std::string& error) {
  std::unique_ptr<Win32Platform> platform(new Win32Platform());
  platform->instance_ = GetModuleHandleW(nullptr);
  WNDCLASSEXW description{};
  description.cbSize = sizeof(description);
  description.lpfnWndProc = window_procedure;
  description.hInstance = platform->instance_;
  description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  description.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  description.lpszClassName = window_class_name;
  platform->window_class_ = RegisterClassExW(&description);
  if (!platform->window_class_) {
    error = "cannot open a display: " + last_error_text("RegisterClassExW");
    return nullptr;
  }
  platform->hidden_window_ =
      CreateWindowExW(0, window_class_name, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, platform->instance_, nullptr);
  if (!platform->hidden_window_) {
    // Without a desktop (Wine with no X display, a service session) the call fails with no code.
    error = GetLastError() == 0 ? "cannot open a display: no desktop takes windows here (CreateWindowExW failed)"
                                : "cannot open a display: " + last_error_text("CreateWindowExW");
    return nullptr;
  }
  const char* canvas_setting = std::getenv("DEMOMENU_CANVAS");
  if (canvas_setting && canvas_setting == gdi_canvas_setting)
    platform->direct3d_failure_ = "Direct3D 9 not tried (DEMOMENU_CANVAS=gdi)";
  else
    platform->direct3d_ = Direct3D9::load(platform->direct3d_failure_);
  return platform;
}

Win32Platform::~Win32Platform() {
  close_audio();
  close_canvas();
  for (auto& [id, window] : windows_) {
    DestroyWindow(window.handle);
    if (window.icon) DestroyIcon(window.icon);
  }
  windows_.clear();
  if (hidden_window_) DestroyWindow(hidden_window_);
  if (window_class_) UnregisterClassW(window_class_name, instance_);
  if (cursor_hidden_) ShowCursor(TRUE);
}

LRESULT CALLBACK Win32Platform::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  // The hidden window carries no platform and gets the system's handling throughout.
  auto* platform = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return platform ? platform->handle_message(window, message, wparam, lparam)
                  : DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Platform::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto key = static_cast<std::int32_t>(wparam & 0xFF);
  switch (message) {
    case WM_KEYDOWN: queue(SystemEvent::key_event(key, true)); return 0;
    case WM_KEYUP: queue(SystemEvent::key_event(key, false)); return 0;
    case WM_SYSKEYDOWN:
      // F10 and keys held with Alt come here. The system's handling turns Alt+F4 into a close
      // request, and that one is reported like any other.
      queue(SystemEvent::key_event(key, true));
      if (wparam == VK_F10) return 0;
      break;
    case WM_SYSKEYUP:
      // Not handed on: releasing F10 or Alt would open a window menu the windows do not have.
      queue(SystemEvent::key_event(key, false));
      return 0;
    case WM_CLOSE:
      // A close request never closes a window: only the program does, and it may not listen.
      queue({SystemEvent::Kind::close_request, 0, event_close});
      return 0;
    case WM_ERASEBKGND:
      // The canvas paints every pixel: erasing first would flash black.
      if (has_frame_ && window == handle_of(canvas_window_)) return 1;
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      // Uncovered parts show the last frame again, also during the intro's long waits.
      if (has_frame_ && canvas_ && window == handle_of(canvas_window_)) canvas_->show_last_frame();
      queue({SystemEvent::Kind::other, 0, event_paint});
      return 0;
    }
    case WM_MOVE: queue({SystemEvent::Kind::other, 0, event_move}); break;
    case WM_SIZE: queue({SystemEvent::Kind::other, 0, event_size}); break;
    case WM_ACTIVATE: queue({SystemEvent::Kind::other, 0, event_activate}); break;
    case WM_DISPLAYCHANGE: read_canvas_refresh(); break;
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Platform::queue(SystemEvent event) {
  if (queued_.size() >= max_queued_events) queued_.erase(queued_.begin());
  queued_.push_back(event);
}

HWND Win32Platform::handle_of(NativeWindow window) const {
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.handle;
}

bool Win32Platform::is_program_window(HWND window) const {
  return window && std::any_of(windows_.begin(), windows_.end(),
                               [window](const auto& entry) { return entry.second.handle == window; });
}

std::vector<DisplayMode> Win32Platform::displays() {
  std::vector<DisplayMode> list;
  EnumDisplayMonitors(nullptr, nullptr, add_display, reinterpret_cast<LPARAM>(&list));
  if (list.empty()) list.push_back(current_mode(nullptr, primary_display_rect()));
  return list;
}

NativeWindow Win32Platform::make_window(const WindowRequest& request, RECT outer, DWORD style, DWORD extended_style) {
  const std::wstring title = widen(request.title);
  HWND handle = CreateWindowExW(extended_style, window_class_name, title.c_str(), style, outer.left, outer.top,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance_, this);
  if (!handle) {
    failure_ = last_error_text("CreateWindowExW");
    return 0;
  }
  Window window{handle, request.icon ? make_icon(*request.icon) : nullptr};
  if (window.icon) {
    SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window.icon));
    SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window.icon));
  }
  const NativeWindow id = next_window_++;
  windows_[id] = window;
  // Every window is shown, raised and given the keyboard, or Escape could never reach it.
  ShowWindow(handle, SW_SHOW);
  SetForegroundWindow(handle);
  SetFocus(handle);
  return id;
}

NativeWindow Win32Platform::create_window(const WindowRequest& request) {
  const DWORD style = request.borderless ? WS_POPUP : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // A window whose place is left open is centred on the primary display.
  const RECT primary = primary_display_rect();
  std::int32_t x = request.x, y = request.y;
  if (x == position_default || y == position_default) {
    x = primary.left + (primary.right - primary.left - request.width) / 2;
    y = primary.top + (primary.bottom - primary.top - request.height) / 2;
  }
  // The requested size is the client area's; a borderless window has nothing around it.
  RECT outer{x, y, x + request.width, y + request.height};
  if (!request.borderless) AdjustWindowRectEx(&outer, style, FALSE, 0);
  return make_window(request, outer, style, 0);
}

NativeWindow Win32Platform::create_fullscreen_window(const WindowRequest& request) {
  // The whole primary display at its current mode; the canvas fits the picture into it.
  return make_window(request, primary_display_rect(), WS_POPUP, WS_EX_TOPMOST);
}

void Win32Platform::destroy_window(NativeWindow window) {
  const auto it = windows_.find(window);
  if (it == windows_.end()) return;
  if (canvas_window_ == window) close_canvas();
  const Window gone = it->second;
  windows_.erase(it);
  DestroyWindow(gone.handle);
  if (gone.icon) DestroyIcon(gone.icon);
}

void Win32Platform::set_topmost(NativeWindow window, bool on) {
  if (HWND handle = handle_of(window))
    SetWindowPos(handle, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Platform::set_cursor_visible(bool visible) {
  // The system's counter moves by one per call: only changes are passed on, so it stays balanced.
  if (visible != cursor_hidden_) return;
  ShowCursor(visible ? TRUE : FALSE);
  cursor_hidden_ = !visible;
}

bool Win32Platform::open_canvas(NativeWindow window, std::int32_t width, std::int32_t height, bool vsync) {
  close_canvas();
  HWND handle = handle_of(window);
  if (!handle) {
    failure_ = "the window is gone";
    return false;
  }
  std::string direct3d_failure = direct3d_failure_;
  if (direct3d_) canvas_ = D3d9Canvas::open(direct3d_->get(), handle, width, height, vsync, direct3d_failure);
  if (!canvas_) canvas_ = GdiCanvas::open(handle, width, height);
  if (!canvas_) {
    failure_ = direct3d_failure + "; GDI cannot draw into the window either";
    return false;
  }
  canvas_window_ = window;
  read_canvas_refresh();
  vsync_proof_ = VsyncProof{};
  // Making a device may have moved the focus; the window needs it for Escape.
  SetForegroundWindow(handle);
  SetFocus(handle);
  return true;
}

void Win32Platform::close_canvas() {
  canvas_.reset();
  canvas_window_ = 0;
  has_frame_ = false;
  canvas_refresh_ = 0;
}

bool Win32Platform::present(const Surface& frame) {
  if (!canvas_ || !canvas_->present(frame)) return false;
  has_frame_ = true;
  if (canvas_->waits_for_vertical_blank()) vsync_proof_.presented(clock_.now(), clock_.frequency(), canvas_refresh_);
  return true;
}

void Win32Platform::read_canvas_refresh() {
  canvas_refresh_ = 0;
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (HWND handle = handle_of(canvas_window_);
      handle && GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTOPRIMARY), &info))
    canvas_refresh_ = current_mode(info.szDevice, info.rcMonitor).refresh;
}

bool Win32Platform::vsync_confirmed() {
  // Only a canvas that waits for the vertical blank, on a display whose rate is known (0 and 1
  // mean "default"), paces by itself, and only while its presents keep that rate.
  return canvas_ && canvas_->waits_for_vertical_blank() && canvas_refresh_ > 1 && !vsync_proof_.disproved();
}

void Win32Platform::pump_events(std::vector<SystemEvent>& out) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  // With none of the program's windows in front, the keys come from the system-wide state.
  if (is_program_window(GetForegroundWindow()))
    async_keys_.forget();
  else
    async_keys_.poll(GetTickCount(), queued_);
  out.insert(out.end(), queued_.begin(), queued_.end());
  queued_.clear();
}

std::uint32_t Win32Platform::ticks_ms() { return GetTickCount(); }

void Win32Platform::sleep_ms(std::uint32_t ms) { Sleep(ms); }

std::uint64_t Win32Platform::random_seed() {
  return (std::uint64_t{GetCurrentThreadId()} << 32) ^ clock_.now() ^ GetTickCount();
}

// Accepted at once; the device opens on the output's thread. Sounds played before it is open, or
// on a machine without sound, are mixed for nobody: the program runs silent.
bool Win32Platform::open_audio(SoundMixer& mixer) {
  if (!sound_) sound_ = std::make_unique<DirectSoundOutput>(mixer, hidden_window_);
  return true;
}

void Win32Platform::close_audio() { sound_.reset(); }

void Win32Platform::report_failure(std::string_view message) { show_failure(message); }

}  // namespace present
