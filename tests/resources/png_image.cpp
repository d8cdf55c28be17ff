/*
 * Decodes a PNG held in memory into RGBA pixels. ReadPngChunks splits the stream into checked
 * chunks, ReadPngHeader reads the first of them, and DecodeRgba8Png refuses formats it does not
 * handle before joining the image data, inflating it and undoing the row filters. Chunks are views
 * into the caller's bytes, which must stay alive while they are used; the decoded image has its
 * own storage.
 */
#include "tests/resources/png_image.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace velmor::resources {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// At the limit the filtered data is 16384 * (16384 * 4 + 1) = 1073758208 bytes, which still fits
// zlib's 32-bit counters.
constexpr std::uint32_t kMaxSide = 1 << 14;

shell::Error Fail(std::string message) { return shell::Error{std::move(message)}; }

// Picks whichever of left (a), above (b) and upper left (c) is closest to a + b - c. For a = 10, b
// = 20, c = 10 the estimate is 20, so b wins. Ties go to a, then b; another order would decode
// wrong pixels. The arithmetic is in int because the estimate can be negative or above 255.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Inflates a zlib stream that must fill `out` exactly.
shell::Result<void> Inflate(const std::vector<std::uint8_t>& compressed, std::vector<std::uint8_t>& out) {
  // Zeroed fields make zlib use its default allocators.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return Fail("zlib: inflateInit failed");
  // Ends the stream on every path.
  struct End {
    z_stream* stream;
    ~End() { inflateEnd(stream); }
  } end{&stream};
  // zlib's interface takes non-const input; it does not write to it.
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // All the input and all the room for output are present, so a single finishing call is enough.
  const int status = inflate(&stream, Z_FINISH);
  if (status == Z_STREAM_END) {
    if (stream.avail_out != 0) return Fail("image data is shorter than the image");
    if (stream.avail_in != 0) return Fail("bytes follow the end of the image data");
    return {};
  }
  if (status == Z_BUF_ERROR && stream.avail_out == 0) return Fail("image data is longer than the image");
  // Input that ends early while `out` still has room also arrives here, usually with no message
  // from zlib.
  return Fail(std::string("corrupt image data: ") + (stream.msg != nullptr ? stream.msg : "zlib error"));
}

}  // namespace

shell::Result<std::vector<PngChunk>> ReadPngChunks(Bytes png) {
  if (png.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), png.begin())) {
    return Fail("no PNG signature");
  }
  std::vector<PngChunk> chunks;
  std::size_t pos = kSignature.size();
  while (pos < png.size()) {
    // A chunk is length, type, data and CRC, 12 bytes besides the data. After the signature, a
    // 13-byte IHDR at 8 puts the next chunk at 8 + 12 + 13 = 33.
    const auto length = ReadBe<std::uint32_t>(png, pos);
    const auto type_bytes = Slice(png, pos + 4, 4);
    if (!length || !type_bytes) return Fail("truncated chunk header at " + std::to_string(pos));
    const std::string type(type_bytes->begin(), type_bytes->end());
    const auto data = Slice(png, pos + 8, *length);
    const auto crc = ReadBe<std::uint32_t>(png, pos + 8 + std::size_t{*length});
    if (!data || !crc) return Fail("chunk " + type + " runs past the end");
    // The CRC covers the type and the data but not the length.
    uLong computed = crc32(0, type_bytes->data(), 4);
    // zlib treats a null buffer as a request for the initial value.
    if (!data->empty()) computed = crc32(computed, data->data(), static_cast<uInt>(data->size()));
    if (computed != *crc) return Fail("bad CRC in chunk " + type);
    chunks.push_back({type, *data});
    pos += 12 + std::size_t{*length};
    if (type == "IEND") {
      if (pos != png.size()) return Fail(std::to_string(png.size() - pos) + " bytes after IEND");
      return chunks;
    }
  }
  return Fail("no IEND chunk");
}

shell::Result<PngHeader> ReadPngHeader(const std::vector<PngChunk>& chunks) {
  if (chunks.empty() || chunks.front().type != "IHDR") return Fail("the first chunk is not IHDR");
  const Bytes data = chunks.front().data;
  // The exact size makes the reads below valid. The values themselves are judged by
  // DecodeRgba8Png.
  if (data.size() != 13) return Fail("IHDR is " + std::to_string(data.size()) + " bytes, not 13");
  PngHeader header;
  header.width = *ReadBe<std::uint32_t>(data, 0);
  header.height = *ReadBe<std::uint32_t>(data, 4);
  header.bit_depth = data[8];
  header.colour_type = data[9];
  header.compression = data[10];
  header.filter = data[11];
  header.interlace = data[12];
  return header;
}

shell::Result<RgbaImage> DecodeRgba8Png(Bytes png) {
  auto chunks = ReadPngChunks(png);
  if (!chunks) return chunks.error();
  auto header = ReadPngHeader(chunks.value());
  if (!header) return header.error();
  const PngHeader& h = header.value();
  if (h.bit_depth != 8 || h.colour_type != 6) {
    return Fail("bit depth " + std::to_string(h.bit_depth) + ", colour type " + std::to_string(h.colour_type) +
                ": only 8-bit RGBA is supported");
  }
  if (h.compression != 0 || h.filter != 0) return Fail("unknown compression or filter method");
  if (h.interlace != 0) return Fail("interlaced images are not supported");
  // Checked before any buffer is sized from these numbers.
  if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide) {
    return Fail("unsupported image size " + std::to_string(h.width) + "x" + std::to_string(h.height));
  }

  // The IDAT chunks are pieces of one zlib stream, cut at arbitrary points, so they are joined
  // before inflating.
  std::vector<std::uint8_t> compressed;
  for (const PngChunk& chunk : chunks.value()) {
    if (chunk.type == "IDAT") compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
  }
  const std::size_t stride = std::size_t{h.width} * 4;
  // Each row has one filter byte in front: a 2x3 image has a stride of 8 and 3 * 9 = 27 bytes
  // here, but 24 bytes of pixels.
  std::vector<std::uint8_t> raw(h.height * (stride + 1));
  if (auto inflated = Inflate(compressed, raw); !inflated) return inflated.error();

  RgbaImage image{h.width, h.height, std::vector<std::uint8_t>(h.height * stride)};
  for (std::size_t y = 0; y < h.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* row = &image.pixels[y * stride];
    // Prediction uses decoded bytes, not filtered ones, so `above` points into the output and rows
    // must be handled from the top down.
    const std::uint8_t* above = y > 0 ? row - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // The left neighbour is the same channel one pixel, or four bytes, back. Neighbours outside
      // the image count as zero.
      const int a = i >= 4 ? row[i - 4] : 0;
      const int b = above != nullptr ? above[i] : 0;
      const int c = above != nullptr && i >= 4 ? above[i - 4] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: predictor = Paeth(a, b, c); break;
        default: return Fail("row " + std::to_string(y) + " has unknown filter type " + std::to_string(filter));
      }
      // The sum wraps modulo 256 by design: 250 + 10 is stored as 4.
      row[i] = static_cast<std::uint8_t>(in[i] + predictor);
    }
  }
  return image;
}

}  // namespace velmor::resources
