#include "compositor/src/pictures/codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include <gif_lib.h>
#include <libheif/heif.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <zlib.h>

#define STBI_ONLY_BMP
#include <stb/stb_image.h>

namespace palvoro::codecs {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

Status check_limits(std::uint64_t w, std::uint64_t h, const Limits& l) {
  if (w == 0 || h == 0) return fail("the picture has no pixels", ErrorKind::InvalidData);
  if (w > l.max_width || h > l.max_height) return fail("Image size exceeds limit", ErrorKind::InvalidData);
  if (w * h * 4 > l.max_alloc) return fail("Memory limit exceeded", ErrorKind::InvalidData);
  return ok();
}

// ---- PNG: chunks are walked here for the header facts, pixels come from
// libpng's simplified reader.

struct PngFacts {
  std::uint32_t width = 0, height = 0;
  bool animated = false;
  int orientation = 1;
  std::string icc;
};

Result<PngFacts> png_facts(Bytes b) {
  if (b.size() < 8 + 25) return fail("PNG: the header is cut short", ErrorKind::InvalidData);
  std::size_t pos = 8;
  PngFacts f;
  bool first = true;
  while (pos + 12 <= b.size()) {
    const std::uint32_t len = be32(&b[pos]);
    const char* type = reinterpret_cast<const char*>(&b[pos + 4]);
    if (len > b.size() - pos - 12) break;  // cut short: what was read stands
    const std::uint8_t* data = &b[pos + 8];
    if (first) {
      if (std::memcmp(type, "IHDR", 4) != 0 || len < 13) return fail("PNG: IHDR is missing", ErrorKind::InvalidData);
      f.width = be32(data);
      f.height = be32(data + 4);
      first = false;
    } else if (std::memcmp(type, "acTL", 4) == 0) {
      f.animated = true;
    } else if (std::memcmp(type, "eXIf", 4) == 0) {
      f.orientation = exif_orientation({data, len});
    } else if (std::memcmp(type, "iCCP", 4) == 0) {
      const std::uint8_t* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, std::min<std::uint32_t>(len, 80)));
      if (end && end + 2 <= data + len) {
        const std::uint8_t* z = end + 2;
        const uLong zlen = uLong(data + len - z);
        uLongf out_len = 4u << 20;  // profiles are small; a bigger one is ignored
        std::string icc(out_len, '\0');
        if (uncompress(reinterpret_cast<Bytef*>(icc.data()), &out_len, z, zlen) == Z_OK) {
          icc.resize(out_len);
          f.icc = std::move(icc);
        }
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
      if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    pos += 12 + std::size_t(len);
  }
  if (first) return fail("PNG: IHDR is missing", ErrorKind::InvalidData);
  if (f.width == 0 || f.height == 0) return fail("PNG: invalid image size", ErrorKind::InvalidData);
  return f;
}

Result<RgbaPicture> png_decode(Bytes b, const Limits& l) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, b.data(), b.size())) {
    std::string m = std::string("PNG: ") + img.message;
    png_image_free(&img);
    return fail(m, ErrorKind::InvalidData);
  }
  if (auto st = check_limits(img.width, img.height, l); !st) {
    png_image_free(&img);
    return fail(st.error());
  }
  img.format = PNG_FORMAT_RGBA;
  RgbaPicture pic;
  pic.width = img.width;
  pic.height = img.height;
  pic.pixels.resize(pic.byte_size());
  if (!png_image_finish_read(&img, nullptr, pic.pixels.data(), 0, nullptr)) {
    std::string m = std::string("PNG: ") + img.message;
    png_image_free(&img);
    return fail(m, ErrorKind::InvalidData);
  }
  png_image_free(&img);
  return pic;
}

// ---- JPEG

struct JpegErr {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegErr*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}
void jpeg_quiet(j_common_ptr, int) {}

int jpeg_orientation_of(jpeg_decompress_struct& d) {
  for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      return exif_orientation({m->data + 6, m->data_length - 6});
    }
  }
  return 1;
}

// Reads the header, and the pixels when `pic` is given. Kept free of C++
// objects with destructors between setjmp and longjmp.
Status jpeg_run(Bytes b, Header* header, RgbaPicture* pic, const Limits* l) {
  jpeg_decompress_struct d;
  JpegErr err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  err.message[0] = 0;
  std::vector<std::uint8_t>* out = pic ? &pic->pixels : nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return fail(std::string("JPEG: ") + err.message, ErrorKind::InvalidData);
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, b.data(), static_cast<unsigned long>(b.size()));
  jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d, TRUE);
  if (header) {
    header->width = d.image_width;
    header->height = d.image_height;
    header->orientation = jpeg_orientation_of(d);
    JOCTET* icc = nullptr;
    unsigned int icc_len = 0;
    if (jpeg_read_icc_profile(&d, &icc, &icc_len) && icc) {
      header->icc_profile.assign(reinterpret_cast<char*>(icc), icc_len);
      std::free(icc);
    }
  }
  if (out) {
    if (auto st = check_limits(d.image_width, d.image_height, *l); !st) {
      jpeg_destroy_decompress(&d);
      return st;
    }
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    d.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    pic->width = d.output_width;
    pic->height = d.output_height;
    out->resize(pic->byte_size());
    // Owned by the decoder: released by jpeg_destroy_decompress, also after an error.
    JSAMPARRAY buffer = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE, d.output_width * 4, 1);
    JSAMPLE* row = buffer[0];
    const bool inverted = cmyk && d.saw_Adobe_marker;
    while (d.output_scanline < d.output_height) {
      const std::size_t y = d.output_scanline;
      jpeg_read_scanlines(&d, buffer, 1);
      std::uint8_t* dst = out->data() + y * d.output_width * 4;
      if (!cmyk) {
        std::memcpy(dst, row, std::size_t(d.output_width) * 4);
        continue;
      }
      for (std::size_t x = 0; x < d.output_width; ++x) {
        int c = row[x * 4], m = row[x * 4 + 1], yy = row[x * 4 + 2], k = row[x * 4 + 3];
        if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
        dst[x * 4 + 0] = std::uint8_t(c * k / 255);
        dst[x * 4 + 1] = std::uint8_t(m * k / 255);
        dst[x * 4 + 2] = std::uint8_t(yy * k / 255);
        dst[x * 4 + 3] = 255;
      }
    }
    jpeg_finish_decompress(&d);
  }
  jpeg_destroy_decompress(&d);
  return ok();
}

// ---- GIF

struct GifReader {
  Bytes bytes;
  std::size_t pos = 0;
};

int gif_read(GifFileType* g, GifByteType* buf, int n) {
  auto* r = static_cast<GifReader*>(g->UserData);
  const std::size_t take = std::min<std::size_t>(std::size_t(std::max(n, 0)), r->bytes.size() - r->pos);
  std::memcpy(buf, r->bytes.data() + r->pos, take);
  r->pos += take;
  return int(take);
}

// giflib has no text for some of its failures (a file cut short inside an
// image gives code 0), and a null text must never reach a string.
Error gif_error(int code) {
  const char* text = GifErrorString(code);
  return Error(std::string("GIF: ") + (text ? text : "the picture data is damaged"), ErrorKind::InvalidData);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int e = 0;
    DGifCloseFile(g, &e);
  }
};

Result<std::unique_ptr<GifFileType, GifCloser>> gif_open(Bytes b, GifReader& reader) {
  reader.bytes = b;
  int err = 0;
  GifFileType* g = DGifOpen(&reader, gif_read, &err);
  if (!g) return fail(gif_error(err));
  return std::unique_ptr<GifFileType, GifCloser>(g);
}

Result<RgbaPicture> gif_decode(Bytes b, const Limits& l) {
  GifReader reader;
  PV_TRY_ASSIGN(auto g, gif_open(b, reader));
  PV_TRY(check_limits(std::uint32_t(std::max(g->SWidth, 0)), std::uint32_t(std::max(g->SHeight, 0)), l));
  // The first image and the graphic control block before it; nothing after
  // the first frame is read.
  int transparent = -1;
  GifRecordType rt;
  do {
    if (DGifGetRecordType(g.get(), &rt) == GIF_ERROR) return fail(gif_error(g->Error));
    if (rt == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g.get(), &code, &ext) == GIF_ERROR) return fail(gif_error(g->Error));
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      while (ext) {
        if (DGifGetExtensionNext(g.get(), &ext) == GIF_ERROR) return fail(gif_error(g->Error));
      }
    } else if (rt == TERMINATE_RECORD_TYPE) {
      return fail("GIF: no image in the file", ErrorKind::InvalidData);
    }
  } while (rt != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(g.get()) == GIF_ERROR) return fail(gif_error(g->Error));
  const GifImageDesc& desc = g->Image;
  const ColorMapObject* cmap = desc.ColorMap ? desc.ColorMap : g->SColorMap;
  if (!cmap) return fail("GIF: no colour table", ErrorKind::InvalidData);
  if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > 65535 || desc.Height > 65535) {
    return fail("GIF: invalid frame size", ErrorKind::InvalidData);
  }
  // The frame's own size, not only the screen's, is what gets allocated.
  PV_TRY(check_limits(std::uint32_t(desc.Width), std::uint32_t(desc.Height), l));
  std::vector<GifPixelType> idx(std::size_t(desc.Width) * desc.Height);
  if (desc.Interlace) {
    static const int offs[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = offs[pass]; y < desc.Height; y += steps[pass]) {
        if (DGifGetLine(g.get(), &idx[std::size_t(y) * desc.Width], desc.Width) == GIF_ERROR) {
          return fail(gif_error(g->Error));
        }
      }
    }
  } else {
    for (int y = 0; y < desc.Height; ++y) {
      if (DGifGetLine(g.get(), &idx[std::size_t(y) * desc.Width], desc.Width) == GIF_ERROR) {
        return fail(gif_error(g->Error));
      }
    }
  }
  RgbaPicture pic;
  pic.width = std::uint32_t(g->SWidth);
  pic.height = std::uint32_t(g->SHeight);
  pic.pixels.assign(pic.byte_size(), 0);
  for (int y = 0; y < desc.Height; ++y) {
    const long oy = long(desc.Top) + y;
    if (oy < 0 || oy >= long(pic.height)) continue;
    for (int x = 0; x < desc.Width; ++x) {
      const long ox = long(desc.Left) + x;
      if (ox < 0 || ox >= long(pic.width)) continue;
      const int c = idx[std::size_t(y) * desc.Width + x];
      if (c == transparent || c >= cmap->ColorCount) continue;
      std::uint8_t* d = &pic.pixels[(std::size_t(oy) * pic.width + ox) * 4];
      d[0] = cmap->Colors[c].Red;
      d[1] = cmap->Colors[c].Green;
      d[2] = cmap->Colors[c].Blue;
      d[3] = 255;
    }
  }
  return pic;
}

// ---- WebP

Result<Header> webp_header(Bytes b) {
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(b.data(), b.size(), &f) != VP8_STATUS_OK) {
    return fail("WebP: the header cannot be read", ErrorKind::InvalidData);
  }
  Header h;
  h.width = std::uint32_t(f.width);
  h.height = std::uint32_t(f.height);
  h.animated = f.has_animation != 0;
  WebPData data{b.data(), b.size()};
  if (WebPDemuxer* dm = WebPDemux(&data)) {
    WebPChunkIterator it;
    if (WebPDemuxGetChunk(dm, "EXIF", 1, &it)) {
      Bytes e{it.chunk.bytes, it.chunk.size};
      if (e.size() > 6 && std::memcmp(e.data(), "Exif\0\0", 6) == 0) e = e.subspan(6);
      h.orientation = exif_orientation(e);
      WebPDemuxReleaseChunkIterator(&it);
    }
    if (WebPDemuxGetChunk(dm, "ICCP", 1, &it)) {
      h.icc_profile.assign(reinterpret_cast<const char*>(it.chunk.bytes), it.chunk.size);
      WebPDemuxReleaseChunkIterator(&it);
    }
    WebPDemuxDelete(dm);
  }
  return h;
}

Result<RgbaPicture> webp_decode(Bytes b, const Limits& l) {
  PV_TRY_ASSIGN(Header h, webp_header(b));
  PV_TRY(check_limits(h.width, h.height, l));
  RgbaPicture pic;
  if (h.animated) {
    WebPData data{b.data(), b.size()};
    WebPDemuxer* dm = WebPDemux(&data);
    if (!dm) return fail("WebP: the animation cannot be read", ErrorKind::InvalidData);
    WebPIterator it;
    if (!WebPDemuxGetFrame(dm, 1, &it)) {
      WebPDemuxDelete(dm);
      return fail("WebP: no frame in the animation", ErrorKind::InvalidData);
    }
    int fw = 0, fh = 0;
    std::uint8_t* px = WebPDecodeRGBA(it.fragment.bytes, it.fragment.size, &fw, &fh);
    const int ox = it.x_offset, oy = it.y_offset;
    WebPDemuxReleaseIterator(&it);
    WebPDemuxDelete(dm);
    if (!px) return fail("WebP: the first frame cannot be decoded", ErrorKind::InvalidData);
    pic.width = h.width;
    pic.height = h.height;
    pic.pixels.assign(pic.byte_size(), 0);
    for (int y = 0; y < fh && oy + y < int(pic.height); ++y) {
      const int n = std::min(fw, int(pic.width) - ox);
      if (n > 0) std::memcpy(&pic.pixels[(std::size_t(oy + y) * pic.width + ox) * 4], px + std::size_t(y) * fw * 4, std::size_t(n) * 4);
    }
    WebPFree(px);
    return pic;
  }
  pic.width = h.width;
  pic.height = h.height;
  pic.pixels.resize(pic.byte_size());
  if (!WebPDecodeRGBAInto(b.data(), b.size(), pic.pixels.data(), pic.pixels.size(), int(pic.width) * 4)) {
    return fail("WebP: the picture data is damaged", ErrorKind::InvalidData);
  }
  return pic;
}

// ---- TIFF through client callbacks over memory

struct TiffMem {
  Bytes bytes;
  toff_t pos = 0;
};
tsize_t tiff_read(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<TiffMem*>(h);
  if (m->pos >= m->bytes.size() || n <= 0) return 0;
  const std::size_t take = std::min<std::size_t>(std::size_t(n), m->bytes.size() - m->pos);
  std::memcpy(buf, m->bytes.data() + m->pos, take);
  m->pos += take;
  return tsize_t(take);
}
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMem*>(h);
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->bytes.size() : 0;
  m->pos = base + off;
  return m->pos;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffMem*>(h)->bytes.size(); }
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

thread_local std::string tiff_last_error;
void tiff_error(const char*, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  tiff_last_error = buf;
}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

Result<std::unique_ptr<TIFF, TiffCloser>> tiff_open(TiffMem& mem) {
  TIFFSetErrorHandler(tiff_error);
  TIFFSetWarningHandler(nullptr);
  tiff_last_error.clear();
  TIFF* t = TIFFClientOpen("memory", "rm", &mem, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                           tiff_unmap);
  if (!t) return fail("TIFF: " + (tiff_last_error.empty() ? std::string("cannot be read") : tiff_last_error), ErrorKind::InvalidData);
  return std::unique_ptr<TIFF, TiffCloser>(t);
}

Result<Header> tiff_header(Bytes b) {
  TiffMem mem{b};
  PV_TRY_ASSIGN(auto t, tiff_open(mem));
  Header h;
  std::uint32_t w = 0, hh = 0;
  TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &hh);
  h.width = w;
  h.height = hh;
  std::uint16_t o = 1;
  // libtiff's RGBA reader already puts every orientation upright.
  (void)o;
  std::uint32_t icc_len = 0;
  void* icc = nullptr;
  if (TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &icc_len, &icc) && icc) {
    h.icc_profile.assign(static_cast<const char*>(icc), icc_len);
  }
  if (w == 0 || hh == 0) return fail("TIFF: invalid image size", ErrorKind::InvalidData);
  return h;
}

Result<RgbaPicture> tiff_decode(Bytes b, const Limits& l) {
  TiffMem mem{b};
  PV_TRY_ASSIGN(auto t, tiff_open(mem));
  std::uint32_t w = 0, h = 0;
  TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h);
  PV_TRY(check_limits(w, h, l));
  std::vector<std::uint32_t> raster(std::size_t(w) * h);
  if (!TIFFReadRGBAImageOriented(t.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    return fail("TIFF: " + (tiff_last_error.empty() ? std::string("the picture data is damaged") : tiff_last_error),
                ErrorKind::InvalidData);
  }
  RgbaPicture pic;
  pic.width = w;
  pic.height = h;
  pic.pixels.resize(pic.byte_size());
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t p = raster[i];
    const std::uint8_t a = std::uint8_t(TIFFGetA(p));
    std::uint8_t* d = &pic.pixels[i * 4];
    // The RGBA reader gives premultiplied colour: back to straight alpha.
    auto un = [a](std::uint32_t c) -> std::uint8_t {
      if (a == 0) return 0;
      if (a == 255) return std::uint8_t(c);
      return std::uint8_t(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    };
    d[0] = un(TIFFGetR(p));
    d[1] = un(TIFFGetG(p));
    d[2] = un(TIFFGetB(p));
    d[3] = a;
  }
  return pic;
}

// ---- BMP through stb_image

Result<Header> bmp_header(Bytes b) {
  int w = 0, h = 0, c = 0;
  if (b.size() > INT32_MAX || !stbi_info_from_memory(b.data(), int(b.size()), &w, &h, &c)) {
    return fail(std::string("BMP: ") + (stbi_failure_reason() ? stbi_failure_reason() : "cannot be read"),
                ErrorKind::InvalidData);
  }
  Header hd;
  hd.width = std::uint32_t(w);
  hd.height = std::uint32_t(h);
  return hd;
}

Result<RgbaPicture> bmp_decode(Bytes b, const Limits& l) {
  PV_TRY_ASSIGN(Header h, bmp_header(b));
  PV_TRY(check_limits(h.width, h.height, l));
  int w = 0, hh = 0, c = 0;
  stbi_uc* px = stbi_load_from_memory(b.data(), int(b.size()), &w, &hh, &c, 4);
  if (!px) {
    return fail(std::string("BMP: ") + (stbi_failure_reason() ? stbi_failure_reason() : "cannot be decoded"),
                ErrorKind::InvalidData);
  }
  RgbaPicture pic;
  pic.width = std::uint32_t(w);
  pic.height = std::uint32_t(hh);
  pic.pixels.assign(px, px + pic.byte_size());
  stbi_image_free(px);
  return pic;
}

// ---- HEIF (HEIC, AVIF): libheif reads the container and its decoders the
// pictures; the container's rotation and mirroring are applied as it
// decodes, so the picture comes out upright.

struct HeifContext {
  heif_context* ctx = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  ~HeifContext() {
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    if (ctx) heif_context_free(ctx);
  }
};

Status heif_status(const heif_error& e, const char* step) {
  if (e.code == heif_error_Ok) return ok();
  const bool unsupported = e.code == heif_error_Unsupported_feature || e.code == heif_error_Unsupported_filetype ||
                           e.code == heif_error_Plugin_loading_error;
  return fail(fmt::format("HEIF: {}: {}", step, e.message ? e.message : "failed"),
              unsupported ? ErrorKind::Unsupported : ErrorKind::InvalidData);
}

Status heif_open(Bytes b, HeifContext& h) {
  if (!h.ctx) return fail("HEIF: out of memory", ErrorKind::InvalidData);
  PV_TRY(heif_status(heif_context_read_from_memory_without_copy(h.ctx, b.data(), b.size(), nullptr),
                     "reading the file"));
  return heif_status(heif_context_get_primary_image_handle(h.ctx, &h.handle), "finding its picture");
}

Result<Header> heif_header(Bytes b) {
  HeifContext h;
  PV_TRY(heif_open(b, h));
  Header out;
  out.width = std::uint32_t(std::max(heif_image_handle_get_width(h.handle), 0));
  out.height = std::uint32_t(std::max(heif_image_handle_get_height(h.handle), 0));
  if (heif_image_handle_get_color_profile_type(h.handle) == heif_color_profile_type_prof ||
      heif_image_handle_get_color_profile_type(h.handle) == heif_color_profile_type_rICC) {
    const std::size_t n = heif_image_handle_get_raw_color_profile_size(h.handle);
    if (n > 0 && n <= (4u << 20)) {
      std::string icc(n, '\0');
      if (heif_image_handle_get_raw_color_profile(h.handle, icc.data()).code == heif_error_Ok) out.icc_profile = icc;
    }
  }
  return out;
}

Result<RgbaPicture> heif_decode(Bytes b, const Limits& l) {
  HeifContext h;
  PV_TRY(heif_open(b, h));
  const int w = heif_image_handle_get_width(h.handle), hh = heif_image_handle_get_height(h.handle);
  PV_TRY(check_limits(std::uint64_t(std::max(w, 0)), std::uint64_t(std::max(hh, 0)), l));
  PV_TRY(heif_status(heif_decode_image(h.handle, &h.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr),
                     "decoding its picture"));
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(h.image, heif_channel_interleaved, &stride);
  const int pw = heif_image_get_width(h.image, heif_channel_interleaved);
  const int ph = heif_image_get_height(h.image, heif_channel_interleaved);
  if (!plane || pw <= 0 || ph <= 0 || stride < pw * 4)
    return fail("HEIF: the decoded picture has no pixels", ErrorKind::InvalidData);
  PV_TRY(check_limits(std::uint64_t(pw), std::uint64_t(ph), l));
  RgbaPicture pic;
  pic.width = std::uint32_t(pw);
  pic.height = std::uint32_t(ph);
  pic.pixels.resize(pic.byte_size());
  for (int y = 0; y < ph; ++y)
    std::memcpy(&pic.pixels[std::size_t(y) * std::size_t(pw) * 4], plane + std::size_t(y) * std::size_t(stride),
                std::size_t(pw) * 4);
  return pic;
}

// An ISO media file ("ftyp" box first) whose brands name a still picture.
bool is_heif(Bytes h) {
  if (h.size() < 12 || std::memcmp(h.data() + 4, "ftyp", 4) != 0) return false;
  static constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"};
  for (const char* brand : kBrands)
    if (std::memcmp(h.data() + 8, brand, 4) == 0) return true;
  return false;
}

}  // namespace

Format guess_format(std::span<const std::uint8_t> h) {
  auto starts = [&](std::initializer_list<std::uint8_t> sig) {
    return h.size() >= sig.size() && std::equal(sig.begin(), sig.end(), h.begin());
  };
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return Format::Png;
  if (starts({0xFF, 0xD8, 0xFF})) return Format::Jpeg;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return Format::Gif;
  if (h.size() >= 12 && std::memcmp(h.data(), "RIFF", 4) == 0 && std::memcmp(h.data() + 8, "WEBP", 4) == 0) {
    return Format::Webp;
  }
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) || starts({'M', 'M', 0, 43})) {
    return Format::Tiff;
  }
  if (starts({'B', 'M'})) return Format::Bmp;
  if (is_heif(h)) return Format::Heif;
  return Format::Unknown;
}

Result<Header> read_header(Format f, std::span<const std::uint8_t> b) {
  switch (f) {
    case Format::Png: {
      PV_TRY_ASSIGN(PngFacts p, png_facts(b));
      Header h;
      h.width = p.width;
      h.height = p.height;
      h.animated = p.animated;
      h.orientation = p.orientation;
      h.icc_profile = std::move(p.icc);
      return h;
    }
    case Format::Jpeg: {
      Header h;
      PV_TRY(jpeg_run(b, &h, nullptr, nullptr));
      return h;
    }
    case Format::Gif: {
      GifReader r;
      PV_TRY_ASSIGN(auto g, gif_open(b, r));
      Header h;
      h.width = std::uint32_t(std::max(g->SWidth, 0));
      h.height = std::uint32_t(std::max(g->SHeight, 0));
      return h;
    }
    case Format::Webp: return webp_header(b);
    case Format::Tiff: return tiff_header(b);
    case Format::Bmp: return bmp_header(b);
    case Format::Heif: return heif_header(b);
    case Format::Unknown: break;
  }
  return fail("the picture format is not supported", ErrorKind::Unsupported);
}

Result<RgbaPicture> decode(Format f, std::span<const std::uint8_t> b, const Limits& l) {
  switch (f) {
    case Format::Png: {
      PV_TRY_ASSIGN(PngFacts p, png_facts(b));
      PV_TRY(check_limits(p.width, p.height, l));
      return png_decode(b, l);
    }
    case Format::Jpeg: {
      RgbaPicture pic;
      PV_TRY(jpeg_run(b, nullptr, &pic, &l));
      return pic;
    }
    case Format::Gif: return gif_decode(b, l);
    case Format::Webp: return webp_decode(b, l);
    case Format::Tiff: return tiff_decode(b, l);
    case Format::Bmp: return bmp_decode(b, l);
    case Format::Heif: return heif_decode(b, l);
    case Format::Unknown: break;
  }
  return fail("the picture format is not supported", ErrorKind::Unsupported);
}

int exif_orientation(std::span<const std::uint8_t> t) {
  if (t.size() < 8) return 1;
  bool le;
  if (t[0] == 'I' && t[1] == 'I') le = true;
  else if (t[0] == 'M' && t[1] == 'M') le = false;
  else return 1;
  auto u16 = [&](std::size_t p) -> std::uint32_t {
    return le ? t[p] | (t[p + 1] << 8) : (t[p] << 8) | t[p + 1];
  };
  auto u32 = [&](std::size_t p) -> std::uint32_t {
    return le ? t[p] | (t[p + 1] << 8) | (t[p + 2] << 16) | (std::uint32_t(t[p + 3]) << 24)
              : (std::uint32_t(t[p]) << 24) | (t[p + 1] << 16) | (t[p + 2] << 8) | t[p + 3];
  };
  if (u16(2) != 42) return 1;
  const std::size_t ifd = u32(4);
  if (ifd > t.size() - 2) return 1;
  const std::uint32_t count = u16(ifd);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = ifd + 2 + std::size_t(i) * 12;
    if (e + 12 > t.size()) return 1;
    if (u16(e) == 0x0112) {
      const std::uint32_t v = u16(e + 8);
      return v >= 1 && v <= 8 ? int(v) : 1;
    }
  }
  return 1;
}

}  // namespace palvoro::codecs
