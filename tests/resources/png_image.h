#pragma once
// Reads the PNG streams Velmor's icons are made of: chunk layout and 8-bit
// RGBA pixels (zlib inflate plus PNG row unfiltering).

#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/result.h"
#include "tests/resources/byte_reader.h"

namespace velmor::resources {

struct PngChunk {
  std::string type;  // e.g. "IHDR"
  Bytes data;        // within the stream passed in
};

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::uint8_t colour_type = 0;
  std::uint8_t compression = 0;
  std::uint8_t filter = 0;
  std::uint8_t interlace = 0;
};

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // rows top first, R G B A, not premultiplied
};

// The chunks from the signature up to and including IEND, CRCs checked.
// Bytes after IEND are an error.
shell::Result<std::vector<PngChunk>> ReadPngChunks(Bytes png);

// The IHDR of a chunk list that starts with one.
shell::Result<PngHeader> ReadPngHeader(const std::vector<PngChunk>& chunks);

// Decodes an 8-bit RGBA, non-interlaced PNG; anything else is an error.
shell::Result<RgbaImage> DecodeRgba8Png(Bytes png);

}  // namespace velmor::resources
