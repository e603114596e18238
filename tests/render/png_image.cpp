/*
 * Decodes a PNG file into pixels in three stages. The chunks are walked to take the size and
 * colour type from the header and to join the compressed data; zlib then inflates that to rows,
 * each led by a filter byte; last, each row's filter is undone with the help of the row above.
 * What does not fit raises an error that starts with the path.
 */
#include "tests/render/png_image.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace render_test {
namespace {

// Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not fit a
// signed int. Bytes 0, 0, 1, 44 give 256 + 44 = 300.
std::uint32_t BigEndian(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Picks whichever of left, above and upper left is nearest to a + b - c. For 10, 20, 15 the
// estimate is 15 and the distances are 5, 5, 0, so c is taken. Ties go to a, then b; the PNG
// format fixes this order, and another would decode to wrong bytes.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

PngImage ReadPng(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  // The checks below rely on this throwing: none of them returns after a failure. A file that
  // cannot be opened reads as empty and fails the signature check.
  auto fail = [&](const std::string& why) { throw std::runtime_error(path + ": " + why); };
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) fail("not a PNG file");

  PngImage image;
  int channels = 0;
  std::vector<unsigned char> compressed;
  // A chunk is 12 bytes plus its data: length, type and, after the data, a checksum.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = BigEndian(&bytes[at]);
    if (at + 12 + length > bytes.size()) fail("a chunk runs past the end");
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    const unsigned char* data = &bytes[at + 8];
    if (type == "IHDR") {
      image.width = static_cast<int>(BigEndian(data));
      image.height = static_cast<int>(BigEndian(data + 4));
      const int depth = data[8], colour = data[9], interlace = data[12];
      if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0)
        fail("only 8-bit RGB or RGBA without interlacing is read here");
      channels = colour == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      // The compressed stream may be cut between chunks at any byte, so it is joined before it is
      // inflated.
      compressed.insert(compressed.end(), data, data + length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (channels == 0 || image.width <= 0 || image.height <= 0) fail("no image header");

  const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
  // One extra byte a row holds the filter: 100 RGB pixels take 301 bytes.
  std::vector<unsigned char> raw((stride + 1) * image.height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, compressed.data(), compressed.size()) != Z_OK ||
      raw_size != raw.size()) {
    fail("the image data does not inflate to its size");
  }

  // The row above the first counts as zeros.
  std::vector<unsigned char> previous(stride, 0), row(stride);
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    const unsigned char* line = &raw[y * (stride + 1)];
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      // The left neighbour is the same channel one pixel back, already decoded in this row.
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = Paeth(a, b, c);
          break;
        default:
          fail("unknown row filter " + std::to_string(filter));
      }
      // The sum wraps at 256, as the filters require: 200 + 100 gives 44.
      row[i] = static_cast<unsigned char>(line[1 + i] + predicted);
    }
    for (int x = 0; x < image.width; ++x) {
      const unsigned char* p = &row[static_cast<std::size_t>(x) * channels];
      image.pixels.push_back({p[0], p[1], p[2], channels == 4 ? p[3] : std::uint8_t{255}});
    }
    previous.swap(row);
  }
  return image;
}

}  // namespace render_test
