#pragma once
// Bounds-checked little- and big-endian reads from a byte buffer. Every
// reader of file formats here goes through these, so a damaged file gives
// an error instead of a read past the end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velmor::resources {

using Bytes = std::span<const std::uint8_t>;

// The `count` bytes at `offset`, or nothing if they are not all inside.
inline std::optional<Bytes> Slice(Bytes data, std::size_t offset, std::size_t count) {
  if (offset > data.size() || count > data.size() - offset) return std::nullopt;
  return data.subspan(offset, count);
}

template <class T>
std::optional<T> ReadLe(Bytes data, std::size_t offset) {
  const auto bytes = Slice(data, offset, sizeof(T));
  if (!bytes) return std::nullopt;
  T value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | (*bytes)[i]);
  return value;
}

template <class T>
std::optional<T> ReadBe(Bytes data, std::size_t offset) {
  const auto bytes = Slice(data, offset, sizeof(T));
  if (!bytes) return std::nullopt;
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | (*bytes)[i]);
  return value;
}

}  // namespace velmor::resources
