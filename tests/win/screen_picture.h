// Saves a window as it shows on the screen as a 24-bit BMP, for the checks
// that look at a picture and for looking at it by eye.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace vt_test {

inline bool SaveScreenPicture(HWND w, const char* path) {
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT r;
  GetWindowRect(w, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info = {sizeof info, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const int stride = (width * 3 + 3) & ~3;
  std::string bits(static_cast<size_t>(stride) * height, '\0');
  GetDIBits(memory, bitmap, 0, height, &bits[0], reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  BITMAPFILEHEADER head = {0x4D42, static_cast<DWORD>(sizeof head + sizeof info + bits.size()), 0, 0,
                           sizeof head + sizeof info};
  std::fwrite(&head, sizeof head, 1, f);
  std::fwrite(&info, sizeof info, 1, f);
  std::fwrite(bits.data(), 1, bits.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace vt_test
