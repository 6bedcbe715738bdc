#pragma once
// What the program's window classes share: their registration, the window
// procedure that hands each message to the C++ object a window belongs to,
// and the picture format they draw with StretchDIBits.
#include <windows.h>

#include <exception>

#include "window/BoxText.h"
#include "window/WindowPresenter.h"

namespace tavrin::win32 {

// Registers a window class of the program; registering a name again fails
// harmlessly.
inline void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, HBRUSH background,
                                HICON icon) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = icon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  RegisterClassExW(&windowClass);
}

// The body of the window procedure of an Owner's window. CreateWindowExW's
// last argument is the owner: WM_NCCREATE keeps the window in owner->*handle,
// and every message from then on goes to owner->*handler. An exception goes
// to the owner's error box: none may cross the system's frames back into the
// message loop.
template <typename Owner>
LRESULT DispatchToOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam, HWND Owner::*handle,
                        LRESULT (Owner::*handler)(UINT, WPARAM, LPARAM)) {
  if (message == WM_NCCREATE) {
    auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    owner->*handle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!owner) return DefWindowProcW(window, message, wParam, lParam);
  try {
    return (owner->*handler)(message, wParam, lParam);
  } catch (...) {
    owner->ShowError(CurrentErrorBoxText());
    return 0;
  }
}

// 24-bit pixels (blue, green, red), the top row first; 256 pixels make rows
// of whole 32-bit words, as StretchDIBits wants them.
inline BITMAPINFO TopDownBgrInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace tavrin::win32
