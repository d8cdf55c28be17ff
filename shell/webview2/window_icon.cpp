/*
 * Builds a Windows icon handle from a table of RGBA bytes. The pixels are copied with red and blue
 * swapped into a 32-bit DIB section, an all-zero mask is made beside it, and CreateIconIndirect
 * joins the two. Bad dimensions or a failed GDI call end the work early with an Error.
 */
#include "shell/webview2/window_icon.h"

#include <cstdint>
#include <vector>

#include "shell/platform/win/text.h"

namespace shell::webview2 {
namespace {

using win::BitmapHandle;

constexpr std::uint32_t kMaxIconSide = 256;

}  // namespace

Result<IconHandle> make_window_icon(const WindowIcon& icon) {
  // The range test comes first, so the product is at most 256 x 256 x 4 = 262144 and the int casts
  // below lose nothing. A 32x32 icon needs exactly 4096 bytes.
  if (icon.width == 0 || icon.height == 0 || icon.width > kMaxIconSide || icon.height > kMaxIconSide ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return Error{"the window icon is not a table of " + std::to_string(icon.width) + "x" +
                 std::to_string(icon.height) + " RGBA pixels"};
  }
  const int width = static_cast<int>(icon.width);
  const int height = static_cast<int>(icon.height);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first, as in the table
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The pixel memory behind bits belongs to the bitmap, so it is valid only while the bitmap lives
  // and is not freed separately.
  BitmapHandle colour(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour || bits == nullptr) return Error{win::win32_error_text("CreateDIBSection failed", GetLastError())};

  // RGBA to the DIB's BGRA.
  auto* out = static_cast<std::uint8_t*>(bits);
  // 32-bit rows have no padding, so one running index fits both the table and the DIB.
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    out[i + 0] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i + 0];
    out[i + 3] = icon.rgba[i + 3];
  }
  GdiFlush();

  // The AND mask is all zero: the colour bitmap's alpha decides.
  const std::size_t mask_stride = (static_cast<std::size_t>(width) + 15) / 16 * 2;
  // CreateBitmap expects rows padded to 16 bits: a width of 16 takes 2 bytes a row, 17 takes 4.
  const std::vector<std::uint8_t> mask_bits(mask_stride * static_cast<std::size_t>(height), 0);
  BitmapHandle mask(CreateBitmap(width, height, 1, 1, mask_bits.data()));
  if (!mask) return Error{win::win32_error_text("CreateBitmap failed", GetLastError())};

  ICONINFO icon_info{};
  icon_info.fIcon = TRUE;
  icon_info.hbmMask = mask.get();
  icon_info.hbmColor = colour.get();
  IconHandle result(CreateIconIndirect(&icon_info));  // copies both bitmaps
  if (!result) return Error{win::win32_error_text("CreateIconIndirect failed", GetLastError())};
  return result;
}

}  // namespace shell::webview2
