/*
 * Move-only ownership ties each release to scope: fonts pass from function to window by move, and
 * a paint handler gets its DC for just its own run.
 */
#pragma once
// Owners for the Win32 handles the window holds: each releases its handle
// with the call that belongs to it, once.
#include <windows.h>

#include <utility>

namespace tavrin::win32 {

template <typename Handle, auto Release>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    // Without this check, a self-move would release the handle and end up null.
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Releases the old handle before storing the new one, so the two must differ; with no argument
  // it leaves the owner empty.
  void Reset(Handle handle = nullptr) {
    if (handle_) Release(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = nullptr;
};

inline void ReleaseFont(HFONT font) { DeleteObject(font); }

using FontHandle = UniqueHandle<HFONT, ReleaseFont>;

// BeginPaint .. EndPaint around one WM_PAINT.
class PaintScope {
 public:
  // BeginPaint validates the update region, so even a handler that returns early without drawing
  // stops further WM_PAINTs.
  explicit PaintScope(HWND window) : window_(window) { dc_ = BeginPaint(window_, &paint_); }
  ~PaintScope() { EndPaint(window_, &paint_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

  HDC Dc() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

}  // namespace tavrin::win32
