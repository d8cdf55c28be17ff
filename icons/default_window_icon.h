#pragma once
// Velmor's default window icon as raw pixels, generated at build time from the
// first (32 px) image of icons/icon.ico, so the window needs no image decoder.

#include <cstdint>
#include <span>

namespace velmor::icons {

extern const std::uint32_t kDefaultWindowIconWidth;   // 32
extern const std::uint32_t kDefaultWindowIconHeight;  // 32

// Rows top first, 4 bytes per pixel in R, G, B, A order, not premultiplied.
alignas(4) extern const std::uint8_t kDefaultWindowIconRgba[32 * 32 * 4];

inline std::span<const std::uint8_t, 32 * 32 * 4> DefaultWindowIconRgba() {
  return std::span<const std::uint8_t, 32 * 32 * 4>(kDefaultWindowIconRgba);
}

}  // namespace velmor::icons
