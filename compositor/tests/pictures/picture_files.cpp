/*
 * Makes RGBA pictures in memory and encodes them as complete files held in strings, ready for a
 * test to write out or decode. Pixels are packed four bytes each with the top row first, and the
 * encoders find a row at y * width * 4. PNG, JPEG, WebP, TIFF and GIF go through their libraries,
 * while BMP and the extra PNG and Exif bytes are laid out by hand. A decoded result can then be
 * compared with its source through max_diff.
 */
#include "compositor/tests/pictures/picture_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>

namespace palvoro::test::pictures {

RgbaPicture gradient(std::uint32_t w, std::uint32_t h) {
  RgbaPicture p{w, h, {}};
  p.pixels.resize(p.byte_size());
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* d = &p.pixels[(std::size_t(y) * w + x) * 4];
      // Red runs from 0 at the left to 255 at the right: with w = 10, x = 3 gives 765 / 9 = 85.
      // The max keeps a picture one pixel wide from dividing by zero.
      d[0] = std::uint8_t(x * 255 / std::max<std::uint32_t>(w - 1, 1));
      d[1] = std::uint8_t(y * 255 / std::max<std::uint32_t>(h - 1, 1));
      d[2] = 128;
      d[3] = 255;
    }
  }
  return p;
}

RgbaPicture framed(std::uint32_t w, std::uint32_t h, std::uint32_t border) {
  RgbaPicture p{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0)};
  // Adding the border to y, not subtracting it from h, avoids unsigned wrap-around when the border
  // is larger than the picture; such a picture just stays transparent. For 10 by 6 with border 2,
  // columns 2 to 7 and rows 2 to 3 are filled.
  for (std::uint32_t y = border; y + border < h; ++y) {
    for (std::uint32_t x = border; x + border < w; ++x) {
      std::uint8_t* d = &p.pixels[(std::size_t(y) * w + x) * 4];
      d[0] = 200;
      d[1] = 40;
      d[2] = 40;
      d[3] = 255;
    }
  }
  return p;
}

// Appends v with its highest byte first, the order PNG uses for its numbers.
static void put32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(char((v >> (i * 8)) & 255));
}

std::string png(const RgbaPicture& pic, bool animated) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = pic.width;
  img.height = pic.height;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only reports the space needed; the second call writes the file and
  // sets size to the bytes used.
  png_image_write_to_memory(&img, nullptr, &size, 0, pic.pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&img, out.data(), &size, 0, pic.pixels.data(), 0, nullptr);
  out.resize(size);
  if (animated) {
    // An animation control chunk right after IHDR (8 + 25 bytes in).
    std::string actl;
    // A chunk's length counts its data alone, here the two numbers after the name: one frame, and
    // 0 for endless repeats.
    put32(actl, 8);
    actl += "acTL";
    put32(actl, 1);
    put32(actl, 0);
    put32(actl, 0);  // the checksum is not looked at
    out.insert(33, actl);
  }
  return out;
}

std::string png_with_header_size(std::uint32_t w, std::uint32_t h) {
  std::string s = png(gradient(2, 2));
  std::string size;
  put32(size, w);
  put32(size, h);
  // Width and height start at byte 16, after the 8-byte signature and the chunk's 4-byte length
  // and 4-byte name.
  s.replace(16, 8, size);
  return s;
}

std::string jpeg(const RgbaPicture& pic, int orientation) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error handler must be set before the compressor is created, since creation already reports
  // through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = pic.width;
  c.image_height = pic.height;
  c.input_components = 4;
  // JPEG has no alpha, so the fourth byte of each pixel is skipped.
  c.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  if (orientation != 1) {
    // Exif: big-endian TIFF header, one IFD entry for the orientation.
    std::string e("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
    // The value is a big-endian 16-bit number, so its zero byte goes first. The six zeros after it
    // fill the 4-byte value field and end the directory list.
    e.push_back(0);
    e.push_back(char(orientation));
    e.append("\0\0\0\0\0\0", 6);
    jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(e.data()), unsigned(e.size()));
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&pic.pixels[std::size_t(c.next_scanline) * pic.width * 4]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  // Finishing flushes the last bytes, so buf and len are final only from here. The buffer was
  // allocated by the library for the caller, and destroying the compressor does not free it.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), len);
  std::free(buf);
  return out;
}

std::string webp_lossless(const RgbaPicture& pic) {
  std::uint8_t* out = nullptr;
  // The default lossless settings may change the colour under fully transparent pixels, so only
  // visible pixels are sure to come back exactly.
  const std::size_t n =
      WebPEncodeLosslessRGBA(pic.pixels.data(), int(pic.width), int(pic.height), int(pic.width) * 4, &out);
  std::string s(reinterpret_cast<char*>(out), n);
  WebPFree(out);
  return s;
}

std::string tiff(const RgbaPicture& pic) {
  char name[] = "/tmp/palvoro-tiff-XXXXXX";
  // Creates the file under a unique name, written back into the array. Only the name is needed, as
  // TIFFOpen opens the file itself.
  const int fd = mkstemp(name);
  close(fd);
  TIFF* t = TIFFOpen(name, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, pic.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, pic.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Marks the fourth sample as alpha that is not multiplied into the colours.
  const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  for (std::uint32_t y = 0; y < pic.height; ++y) {
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(&pic.pixels[std::size_t(y) * pic.width * 4]), y, 0);
  }
  // Closing writes the directory that describes the image, so the file can be read back only after
  // this.
  TIFFClose(t);
  std::string s;
  if (FILE* f = std::fopen(name, "rb")) {
    char b[4096];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    std::fclose(f);
  }
  std::remove(name);
  return s;
}

std::string bmp(const RgbaPicture& pic) {
  // BMP rows are padded to a multiple of four bytes: a width of 2 needs 6 and takes 8.
  const std::uint32_t row = (pic.width * 3 + 3) & ~3u;
  const std::uint32_t size = 54 + row * pic.height;
  std::string s(size, '\0');
  auto le = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = char((v >> (8 * i)) & 255);
  };
  s[0] = 'B';
  s[1] = 'M';
  le(2, size, 4);
  le(10, 54, 4);
  le(14, 40, 4);
  le(18, pic.width, 4);
  le(22, pic.height, 4);
  le(26, 1, 2);
  le(28, 24, 2);
  for (std::uint32_t y = 0; y < pic.height; ++y) {
    const std::uint32_t src_y = pic.height - 1 - y;  // bottom-up rows
    for (std::uint32_t x = 0; x < pic.width; ++x) {
      const std::uint8_t* p = &pic.pixels[(std::size_t(src_y) * pic.width + x) * 4];
      const std::size_t at = 54 + std::size_t(y) * row + x * 3;
      s[at] = char(p[2]);
      s[at + 1] = char(p[1]);
      s[at + 2] = char(p[0]);
    }
  }
  return s;
}

// Returns the full count because giflib takes any other number as a failed write.
static int gif_write(GifFileType* g, const GifByteType* b, int n) {
  static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(b), std::size_t(n));
  return n;
}

std::string gif(const RgbaPicture& pic) {
  std::map<std::uint32_t, int> index;
  std::vector<GifColorType> colours;
  std::vector<GifPixelType> px(std::size_t(pic.width) * pic.height);
  for (std::size_t i = 0; i < px.size(); ++i) {
    const std::uint8_t* p = &pic.pixels[i * 4];
    const std::uint32_t key = (p[0] << 16) | (p[1] << 8) | p[2];
    // A colour seen before keeps its first index, so red, blue, red becomes 0, 1, 0. Alpha is not
    // part of the key.
    auto [it, added] = index.emplace(key, int(colours.size()));
    if (added) colours.push_back({p[0], p[1], p[2]});
    px[i] = GifPixelType(it->second);
  }
  // Fills the unused entries with black, since the map below reads 256 colours.
  colours.resize(256);
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gif_write, &err);
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifPutScreenDesc(g, int(pic.width), int(pic.height), 8, 0, map);
  EGifPutImageDesc(g, 0, 0, int(pic.width), int(pic.height), false, nullptr);
  for (std::uint32_t y = 0; y < pic.height; ++y) EGifPutLine(g, &px[std::size_t(y) * pic.width], int(pic.width));
  // Closing writes the end of the file into out. The library works on its own copy of the map, so
  // ours is freed separately.
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

int max_diff(const RgbaPicture& a, const RgbaPicture& b) {
  // 256 is more than two bytes can differ, so a size mismatch fails any tolerance up to 255.
  if (a.width != b.width || a.height != b.height) return 256;
  int m = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) m = std::max(m, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  return m;
}

}  // namespace palvoro::test::pictures
