// Windows: a registry of window procedures per window handle, and messages sent to them. There is
// no message loop: SendMessageA calls the procedure directly, on the calling thread, and waits.
#pragma once

#include "qdplatform/types.h"

#define WM_NULL 0x0000
#define WM_USER 0x0400

#define GWLP_WNDPROC (-4)
#define GWLP_USERDATA (-21)

using WNDPROC = LRESULT(CALLBACK*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Windows are made with qdCreateWindow (qdextras.h).
QD_API BOOL DestroyWindow(HWND window);
QD_API BOOL IsWindow(HWND window);
// GWLP_USERDATA or GWLP_WNDPROC; 0 for another index or a handle that is no window.
QD_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
// Returns the previous value; 0 for another index or a handle that is no window. A null window
// procedure is refused.
QD_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
// The procedure's answer; 0 for a handle that is no window (NULL, never made, or destroyed).
QD_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The default answer to any message: 0.
QD_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
