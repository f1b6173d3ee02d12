#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/gpu/picture_upload.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/golden_png.h"
#include "compositor/tests/gpu/screen_shown.h"

namespace palvoro::compositor::changed_part {
namespace {

// The bytes of an 8-bit 4:2:0 picture as the upload reads them: luma rows,
// then rows of Cb, Cr pairs at half the size, rounded up.
struct Planes {
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> bytes;

  Planes(std::uint32_t width, std::uint32_t height) : w(width), h(height) {
    bytes.resize(std::size_t(w) * h + std::size_t(cw()) * 2 * ch());
    // One-texel checks, near-black steps and a slope of colour: a change
    // anywhere shows in every level above it.
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        luma(x, y) = y < h / 3 ? std::uint8_t((x + y) % 2 ? 235 : 16)
                               : std::uint8_t(16 + (x * 7 + y * 13) % (y < 2 * h / 3 ? 24 : 220));
      }
    }
    for (std::uint32_t y = 0; y < ch(); ++y) {
      for (std::uint32_t x = 0; x < cw(); ++x) {
        cb(x, y) = std::uint8_t(90 + (x * 29) % 80);
        cr(x, y) = std::uint8_t(100 + (y * 31 + x * 5) % 70);
      }
    }
  }
  std::uint32_t cw() const { return (w + 1) / 2; }
  std::uint32_t ch() const { return (h + 1) / 2; }
  std::uint8_t& luma(std::uint32_t x, std::uint32_t y) { return bytes[std::size_t(y) * w + x]; }
  std::uint8_t& cb(std::uint32_t x, std::uint32_t y) {
    return bytes[std::size_t(w) * h + (std::size_t(y) * cw() + x) * 2];
  }
  std::uint8_t& cr(std::uint32_t x, std::uint32_t y) { return (&cb(x, y))[1]; }
  // A patch of luma and the chroma under it made another colour.
  void paint(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint8_t value) {
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x) luma(x, y) = value;
    for (std::uint32_t y = y0 / 2; y < (y1 + 1) / 2; ++y) {
      for (std::uint32_t x = x0 / 2; x < (x1 + 1) / 2; ++x) {
        cb(x, y) = std::uint8_t(value / 2 + 40);
        cr(x, y) = std::uint8_t(200 - value / 3);
      }
    }
  }
  Picture picture() const { return yuv420_picture(bytes, w, h, false, YuvMatrix{0.2126f, 0.0722f, false}, 0); }
};

Picture bgra(std::uint32_t w, std::uint32_t h, std::uint32_t at = ~0u, std::uint32_t channel = 0) {
  std::vector<std::uint8_t> b(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(i * 7);
  if (at != ~0u) b[std::size_t(at) * 4 + channel] ^= 0x40;
  return bgra_picture(std::move(b), w, h, 0);
}

Picture wide(std::uint32_t w, std::uint32_t h, std::size_t flipped_byte = ~std::size_t(0)) {
  std::vector<std::uint8_t> b(std::size_t(w) * h * 2 + std::size_t((w + 1) / 2) * 4 * ((h + 1) / 2));
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(i * 3 + 1);
  if (flipped_byte < b.size()) b[flipped_byte] ^= 1;
  return yuv420_picture(std::move(b), w, h, true, YuvMatrix{0.2126f, 0.0722f, false}, 0);
}

// Where two pictures differ, as a rectangle of converted texels: exactly the
// luma texels, the BGRA texels or the 16-bit samples that differ; around a
// chroma sample, at least the texels whose conversion reads it (the two
// over it and the one either side that mixes it in) and only a few more;
// nothing known across sizes, formats, matrices or short bytes.
TEST(ChangedTexels, BoundWhatDiffers) {
  constexpr std::uint32_t w = 16, h = 8;
  const Planes base(w, h);
  auto with = [&](auto change) {
    Planes p = base;
    change(p);
    return p.picture();
  };
  const Picture original = base.picture();
  struct Exact {
    const char* name;
    Picture before, after;
    std::optional<TexelRect> want;
  };
  Picture short_bytes = original;
  short_bytes.data = std::make_shared<const std::vector<std::uint8_t>>(original.data->begin(), original.data->end() - 1);
  Picture other_matrix = with([](Planes&) {});
  other_matrix.kr = 0.299f;
  const Exact exact[] = {
      {"the same bytes", original, with([](Planes&) {}), TexelRect{}},
      {"the same buffer", original, original, TexelRect{}},
      {"one luma texel", original, with([](Planes& p) { p.luma(5, 3) ^= 1; }), TexelRect{5, 3, 6, 4}},
      {"the first and last luma texels", original,
       with([](Planes& p) {
         p.luma(0, 0) ^= 1;
         p.luma(w - 1, h - 1) ^= 1;
       }),
       TexelRect{0, 0, w, h}},
      {"the last luma texel", original, with([](Planes& p) { p.luma(w - 1, h - 1) ^= 1; }),
       TexelRect{w - 1, h - 1, w, h}},
      {"every byte", original,
       with([](Planes& p) {
         for (auto& b : p.bytes) b ^= 0x80;
       }),
       TexelRect{0, 0, w, h}},
      {"one BGRA texel", bgra(w, h), bgra(w, h, 1 * w + 2), TexelRect{2, 1, 3, 2}},
      {"the last BGRA texel's alpha", bgra(w, h), bgra(w, h, w * h - 1, 3), TexelRect{w - 1, h - 1, w, h}},
      {"a 16-bit sample's high byte", wide(w, h), wide(w, h, (2 * w + 4) * 2 + 1), TexelRect{4, 2, 5, 3}},
      {"a 16-bit sample's low byte", wide(w, h), wide(w, h, (2 * w + 4) * 2), TexelRect{4, 2, 5, 3}},
      {"another size", original, Planes(w, h + 2).picture(), std::nullopt},
      {"another format", original, bgra(w, h), std::nullopt},
      {"another matrix", original, other_matrix, std::nullopt},
      {"bytes short of the planes", original, short_bytes, std::nullopt},
  };
  for (const Exact& c : exact) {
    EXPECT_EQ(changed_texels(c.before, c.after), c.want) << c.name;
    EXPECT_EQ(changed_texels(c.after, c.before), c.want) << c.name << " (the other way round)";
  }

  struct Chroma {
    const char* name;
    std::uint32_t cx, cy;
  };
  for (const Chroma& c : {Chroma{"inside", 3, 1}, Chroma{"the first", 0, 0}, Chroma{"the last", w / 2 - 1, h / 2 - 1}}) {
    SCOPED_TRACE(c.name);
    for (bool red : {false, true}) {
      const Picture after = with([&](Planes& p) { (red ? p.cr(c.cx, c.cy) : p.cb(c.cx, c.cy)) ^= 4; });
      const std::optional<TexelRect> r = changed_texels(original, after);
      ASSERT_TRUE(r);
      const TexelRect reads{2 * c.cx > 0 ? 2 * c.cx - 1 : 0, 2 * c.cy > 0 ? 2 * c.cy - 1 : 0,
                            std::min(w, 2 * c.cx + 2), std::min(h, 2 * c.cy + 2)};
      EXPECT_TRUE(r->holds(reads));
      EXPECT_LE(r->x1 - r->x0, 12u);
      EXPECT_LE(r->y1 - r->y0, 12u);
    }
  }
}

// The first `level` of a texture read back, 4 bytes a texel.
std::vector<std::uint8_t> read_level(const gpu::Device& device, const gpu::MipTexture& t, std::uint32_t level) {
  const std::uint32_t w = std::max(1u, t.base.width >> level), h = std::max(1u, t.base.height >> level);
  const std::uint32_t padded = (w * 4 + 255) / 256 * 256;
  auto buffer = device.create_buffer("level", std::uint64_t(padded) * h,
                                     gpu::buffer_usage::kMapRead | gpu::buffer_usage::kCopyDst);
  EXPECT_TRUE(buffer);
  if (!buffer) return {};
  gpu::CommandEncoder encoder = device.create_command_encoder("level");
  gpu::TextureCopy src;
  src.texture = t.base.texture;
  src.level = level;
  encoder.copy_texture_to_buffer(src, gpu::BufferCopy{*buffer, 0, padded, h}, w, h);
  EXPECT_TRUE(device.queue().submit(encoder));
  std::vector<std::uint8_t> out(std::size_t(w) * 4 * h);
  EXPECT_TRUE(device.read_rows(*buffer, padded, w * 4, h, out));
  return out;
}

// The first texel (x, y) of `w` a row where two levels differ outside `r`
// (all of it for none), as text; empty when none does.
std::string differs_outside(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t w,
                            const TexelRect& r) {
  if (a.size() != b.size()) return "sizes differ";
  for (std::size_t i = 0; i < a.size(); i += 4) {
    const auto x = std::uint32_t(i / 4 % w), y = std::uint32_t(i / 4 / w);
    const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
    if (!inside && !std::equal(a.begin() + std::ptrdiff_t(i), a.begin() + std::ptrdiff_t(i + 4), b.begin() + std::ptrdiff_t(i))) {
      return "texel " + std::to_string(x) + ", " + std::to_string(y);
    }
  }
  return "";
}

class ChangedPartTest : public test::DeviceTest {
 protected:
  Compositor make() {
    test::ScopedEnv env("PALVORO_DECODE_COPY", std::nullopt);
    auto c = Compositor::create(*device_, 64, 36);
    EXPECT_TRUE(c) << test::error_text(c);
    return std::move(*c);
  }

  // The screen of a w × h picture over an output of ow × oh, whole in view.
  static FrameBlocks shown_at(std::uint32_t w, std::uint32_t h, float ow, float oh, std::uint32_t downscale) {
    return screen_shown_at(w, h, ow, oh, 1, downscale);
  }
  // The same screen blurred over a shutter that moves it 3 pixels.
  static FrameBlocks blurred_at(std::uint32_t w, std::uint32_t h, float ow, float oh) {
    FrameBlocks f = shown_at(w, h, ow, oh, 1);
    f.u.screen_samples = 2;
    f.u.screen_prev.x -= 3;
    return f;
  }

  // A recording that changes a little at a time: a texel, a chroma sample, a
  // patch, the last texels at the edges, two places far apart, nothing, all
  // of it, then a patch again, and a texel, a chroma sample and a patch in
  // the middle.
  static std::vector<Planes> sequence(std::uint32_t w, std::uint32_t h) {
    std::vector<Planes> out{Planes(w, h)};
    auto next = [&](auto change) {
      Planes p = out.back();
      change(p);
      out.push_back(std::move(p));
    };
    next([](Planes& p) { p.luma(37, 21) ^= 0x55; });
    next([](Planes& p) { p.cr(20, 9) ^= 0x30; });
    next([](Planes& p) { p.paint(101, 51, 113, 58, 180); });
    next([&](Planes& p) {
      p.luma(w - 1, h - 1) ^= 0x40;
      p.cb(p.cw() - 1, p.ch() - 1) ^= 0x40;
    });
    next([&](Planes& p) {
      p.luma(0, 0) ^= 0x40;
      p.paint(w - 30, h - 12, w - 27, h - 10, 30);
    });
    next([](Planes&) {});
    next([](Planes& p) {
      for (auto& b : p.bytes) b = std::uint8_t(b / 2 + 60);
    });
    next([](Planes& p) { p.paint(60, 30, 67, 33, 220); });
    // Again, where a zoomed-in view shows: a texel, a chroma sample, a patch.
    next([](Planes& p) { p.luma(150, 80) ^= 0x55; });
    next([](Planes& p) { p.cb(70, 45) ^= 0x30; });
    next([](Planes& p) { p.paint(120, 60, 141, 71, 200); });
    return out;
  }
};

// Outside the rectangle, the two pictures convert to the very same bytes
// on the GPU, odd sizes and chroma changes included.
TEST_F(ChangedPartTest, OutsideTheRectangleTheConversionIsTheSame) {
  if (!ready()) return;
  for (auto [w, h] : {std::pair{256u, 144u}, std::pair{251u, 143u}}) {
    SCOPED_TRACE(std::to_string(w) + " × " + std::to_string(h));
    const std::vector<Planes> pictures = sequence(w, h);
    Compositor c = make();
    c.set_partial_conversion(false);
    std::vector<std::uint8_t> before;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE(i);
      const Picture p = pictures[i].picture();
      ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, upload_view(p)));
      ASSERT_TRUE(c.render_to_bytes(shown_at(w, h, 64, 36, 1)));
      std::vector<std::uint8_t> now = read_level(*device_, c.screen_layer().texture(), 0);
      if (i > 0) {
        const std::optional<TexelRect> r = changed_texels(pictures[i - 1].picture(), p);
        ASSERT_TRUE(r);
        EXPECT_EQ(differs_outside(before, now, w, *r), "");
      }
      before = std::move(now);
    }
  }
}

// Frames read into one buffer kept from frame to frame (as the preview's
// window takes them) are the frames read into a new one each time, byte
// for byte, while the pictures change in parts and the output is drawn
// only where they did; a buffer of another size is refused.
TEST_F(ChangedPartTest, FramesReadIntoAKeptBufferAreTheFramesReadAfresh) {
  if (!ready()) return;
  const std::uint32_t w = 256, h = 144;
  const std::vector<Planes> pictures = sequence(w, h);
  Compositor kept = make(), afresh = make();
  const FrameBlocks f = shown_at(w, h, 90, 51, 1);
  std::vector<std::uint8_t> rows(std::size_t(90) * 51 * 4, 0x5a);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    const Picture p = pictures[i].picture();
    std::optional<TexelRect> changed;
    if (i > 0) changed = changed_texels(pictures[i - 1].picture(), p);
    ASSERT_TRUE(kept.upload_frame(FrameSlot::Screen, upload_view(p), changed));
    ASSERT_TRUE(afresh.upload_frame(FrameSlot::Screen, upload_view(p), changed));
    auto read = kept.render_into(f, rows);
    ASSERT_TRUE(read) << test::error_text(read);
    auto b = afresh.render_to_bytes(f);
    ASSERT_TRUE(b) << test::error_text(b);
    EXPECT_TRUE(rows == *b) << "the frame differs";
  }
  std::vector<std::uint8_t> short_rows(rows.size() - 4);
  EXPECT_FALSE(kept.render_into(f, short_rows));
  // Refused before anything is drawn: the next frame reads as before.
  auto read = kept.render_into(f, rows);
  ASSERT_TRUE(read) << test::error_text(read);
  auto b = afresh.render_to_bytes(f);
  ASSERT_TRUE(b);
  EXPECT_TRUE(rows == *b);
}

// The levels of a sequence of pictures that change in small parts, made
// only where each changed, hold the very bytes of the levels made whole,
// and the frames drawn from them are the frames drawn with the levels made
// whole and by a fresh compositor, byte for byte; at each frame the screen
// differs from the frame before only in the rectangle
// `screen_changed_since` gives (every level read back). Frames at the
// stage's size (the second level) and smaller (the third and fourth), in
// turn and in a row, one picture uploaded and never drawn.
TEST_F(ChangedPartTest, LevelsMadeInPartAreTheLevelsMadeWhole) {
  if (!ready()) return;
  for (auto [w, h] : {std::pair{256u, 144u}, std::pair{251u, 143u}}) {
    SCOPED_TRACE(std::to_string(w) + " × " + std::to_string(h));
    const std::vector<Planes> pictures = sequence(w, h);
    const FrameBlocks stage = shown_at(w, h, 90, 51, 1), small = shown_at(w, h, 40, 23, 0);
    ASSERT_EQ(screen_levels_read(stage.u, CursorFx{}, 6), (LevelSpan{1, 1}));
    ASSERT_EQ(screen_levels_read(small.u, CursorFx{}, 6), (LevelSpan{2, 3}));
    Compositor in_part = make(), whole = make();
    whole.set_levels_in_part(false);
    whole.set_output_in_part(false);
    constexpr std::uint32_t kLevels = 4;
    std::vector<std::vector<std::uint8_t>> levels_before;
    std::uint64_t stamp_before = 0;
    std::size_t partial_answers = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE("picture " + std::to_string(i));
      const Picture p = pictures[i].picture();
      std::optional<TexelRect> changed;
      if (i > 0) changed = changed_texels(pictures[i - 1].picture(), p);
      ASSERT_TRUE(in_part.upload_frame(FrameSlot::Screen, upload_view(p), changed));
      ASSERT_TRUE(whole.upload_frame(FrameSlot::Screen, upload_view(p), changed));
      if (i == 4) continue;  // the next picture follows this one undrawn
      const FrameBlocks& f = i == 2 || i == 3 || i == 5 || i == 8 ? small : stage;
      auto a = in_part.render_to_bytes(f);
      auto b = whole.render_to_bytes(f);
      ASSERT_TRUE(a) << test::error_text(a);
      ASSERT_TRUE(b) << test::error_text(b);
      EXPECT_TRUE(*a == *b) << "the frame differs";
      test::write_golden_bgra("changed_part_" + std::to_string(w) + "_" + std::to_string(i) + ".png",
                              std::uint32_t(f.u.output_size.x), std::uint32_t(f.u.output_size.y), *a);
      const LevelSpan read = *screen_levels_read(f.u, CursorFx{}, 6);
      std::vector<std::vector<std::uint8_t>> levels;
      for (std::uint32_t l = 1; l <= kLevels; ++l) {
        levels.push_back(read_level(*device_, in_part.screen_layer().texture(), l));
        if (l >= 1 && l <= read.last) {
          EXPECT_TRUE(levels.back() == read_level(*device_, whole.screen_layer().texture(), l)) << "level " << l;
        }
      }
      if (!levels_before.empty()) {
        const std::optional<TexelRect> since = in_part.screen_changed_since(stamp_before);
        if (since) {
          ++partial_answers;
          for (std::uint32_t l = 1; l <= kLevels; ++l) {
            const std::uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
            EXPECT_EQ(differs_outside(levels_before[l - 1], levels[l - 1], lw, at_level(*since, l, lw, lh)), "")
                << "level " << l;
          }
        }
      }
      levels_before = std::move(levels);
      stamp_before = in_part.last_screen_stamp();
      if (i + 1 == pictures.size()) {
        Compositor fresh = make();
        ASSERT_TRUE(fresh.upload_frame(FrameSlot::Screen, upload_view(p)));
        auto c = fresh.render_to_bytes(f);
        ASSERT_TRUE(c) << test::error_text(c);
        EXPECT_TRUE(*a == *c) << "a fresh compositor's frame differs";
      }
    }
    // Most steps are worked out in part (not those that made a level whole),
    // and the frames that followed one of the same framing were drawn into
    // "output" only where they changed.
    EXPECT_GE(partial_answers, 5u);
    EXPECT_GE(in_part.composite_pass().clipped_frames(), 3u);
    EXPECT_EQ(whole.composite_pass().clipped_frames(), 0u);
  }
}

// The texels of a level inside `r` alone (4 bytes a texel, `w` a row).
std::vector<std::uint8_t> inside(const std::vector<std::uint8_t>& level, std::uint32_t w, const TexelRect& r) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = r.y0; y < r.y1; ++y) {
    const auto row = level.begin() + std::ptrdiff_t((std::size_t(y) * w + r.x0) * 4);
    out.insert(out.end(), row, row + std::ptrdiff_t(std::size_t(r.x1 - r.x0) * 4));
  }
  return out;
}

// A zoomed-in screen reads a part of the first level: a picture that
// follows one converted there has only what changed in that part
// converted again. Its frames are the frames converted part by part
// afresh, byte for byte, as is the part converted; the screen differs from
// the frame before only where `screen_changed_since` says; and a frame
// that pans beyond the part converts the rest.
TEST_F(ChangedPartTest, TheFirstLevelConvertedInPartIsTheOneConvertedAfresh) {
  if (!ready()) return;
  for (auto [w, h] : {std::pair{256u, 144u}, std::pair{251u, 143u}}) {
    SCOPED_TRACE(std::to_string(w) + " × " + std::to_string(h));
    const std::vector<Planes> pictures = sequence(w, h);
    const FrameBlocks zoomed = screen_shown_at(w, h, 160, 90, 2.5f, 1);
    FrameBlocks panned = zoomed;
    panned.u.screen_now.x += 60;
    panned.u.screen_prev = panned.u.screen_now;
    ASSERT_FALSE(screen_levels_read(zoomed.u, CursorFx{}, 6));
    Compositor in_part = make(), afresh = make();
    afresh.set_levels_in_part(false);
    std::vector<std::uint8_t> before;
    std::uint64_t stamp_before = 0;
    std::size_t partial_answers = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE("picture " + std::to_string(i));
      const Picture p = pictures[i].picture();
      std::optional<TexelRect> changed;
      if (i > 0) changed = changed_texels(pictures[i - 1].picture(), p);
      ASSERT_TRUE(in_part.upload_frame(FrameSlot::Screen, upload_view(p), changed));
      ASSERT_TRUE(afresh.upload_frame(FrameSlot::Screen, upload_view(p), changed));
      if (i == 4) continue;  // the next picture follows this one unconverted
      const FrameBlocks& f = i == 7 ? panned : zoomed;
      auto a = in_part.render_to_bytes(f);
      auto b = afresh.render_to_bytes(f);
      ASSERT_TRUE(a) << test::error_text(a);
      ASSERT_TRUE(b) << test::error_text(b);
      EXPECT_TRUE(*a == *b) << "the frame differs";
      const TexelRect done = in_part.screen_texels_converted();
      EXPECT_TRUE(done.holds(afresh.screen_texels_converted()));
      if (i == 7) {
        EXPECT_EQ(done, (TexelRect{0, 0, w, h}));
      }
      const std::vector<std::uint8_t> level = read_level(*device_, in_part.screen_layer().texture(), 0);
      const TexelRect both = afresh.screen_texels_converted();
      EXPECT_TRUE(inside(level, w, both) == inside(read_level(*device_, afresh.screen_layer().texture(), 0), w, both));
      if (!before.empty()) {
        if (const std::optional<TexelRect> since = in_part.screen_changed_since(stamp_before)) {
          ++partial_answers;
          EXPECT_EQ(differs_outside(before, level, w, *since), "");
        }
      }
      before = level;
      stamp_before = in_part.last_screen_stamp();
    }
    // Every step but the pan and the one that follows a picture never drawn.
    EXPECT_GE(partial_answers, 8u);
  }
}

// A pan over a still screen reads all of its picture in the end: the
// picture after one converted whole converts only where it differs from it
// (not again all that its frames read), and its frames are still those of
// pictures converted afresh, byte for byte.
TEST_F(ChangedPartTest, APictureAfterOneConvertedWholeConvertsOnlyWhereItDiffers) {
  if (!ready()) return;
  constexpr std::uint32_t w = 256, h = 144;
  const std::vector<Planes> pictures = sequence(w, h);
  const FrameBlocks zoomed = screen_shown_at(w, h, 160, 90, 2.5f, 1);
  FrameBlocks panned = zoomed;
  panned.u.screen_now.x += 60;
  panned.u.screen_prev = panned.u.screen_now;
  // Now and then the screen shown small, from its levels.
  const FrameBlocks small = shown_at(w, h, 45, 26, 1);
  ASSERT_TRUE(screen_levels_read(small.u, CursorFx{}, 6));
  Compositor in_part = make(), afresh = make();
  afresh.set_levels_in_part(false);
  std::vector<std::uint8_t> before;
  std::uint64_t stamp_before = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const Picture p = pictures[i].picture();
    std::optional<TexelRect> changed;
    if (i > 0) changed = changed_texels(pictures[i - 1].picture(), p);
    ASSERT_TRUE(in_part.upload_frame(FrameSlot::Screen, upload_view(p), changed));
    ASSERT_TRUE(afresh.upload_frame(FrameSlot::Screen, upload_view(p), changed));
    // The first picture is read where the zoom shows, then panned beyond
    // that: all of it is converted.
    const std::vector<const FrameBlocks*> frames =
        i == 0 ? std::vector<const FrameBlocks*>{&zoomed, &panned}
        : i % 4 == 3 ? std::vector<const FrameBlocks*>{&small, &zoomed}
                     : std::vector<const FrameBlocks*>{i % 2 ? &panned : &zoomed};
    for (const FrameBlocks* f : frames) {
      auto a = in_part.render_to_bytes(*f);
      auto b = afresh.render_to_bytes(*f);
      ASSERT_TRUE(a) << test::error_text(a);
      ASSERT_TRUE(b) << test::error_text(b);
      EXPECT_TRUE(*a == *b) << "the frame differs";
    }
    EXPECT_EQ(in_part.screen_texels_converted(), (TexelRect{0, 0, w, h}));
    const std::vector<std::uint8_t> level = read_level(*device_, in_part.screen_layer().texture(), 0);
    const TexelRect both = afresh.screen_texels_converted();
    EXPECT_TRUE(inside(level, w, both) == inside(read_level(*device_, afresh.screen_layer().texture(), 0), w, both))
        << "the first level differs";
    // Written only where the picture differs from the one before; but the
    // first frame read from the levels makes them whole.
    if (i > 0 && i != 3) {
      const std::optional<TexelRect> since = in_part.screen_changed_since(stamp_before);
      ASSERT_TRUE(since) << "the whole picture was converted again";
      // (The levels are brought up to date where the pictures differ since
      // the last frame that read them.)
      if (i % 4 != 3) {
        EXPECT_TRUE(changed->empty() ? since->empty() : changed->holds(*since));
      }
      EXPECT_EQ(differs_outside(before, level, w, *since), "");
    }
    before = level;
    stamp_before = in_part.last_screen_stamp();
  }
}

// A motion-blurred screen shown small reads one of the levels, made from
// the first level: made again only where that level changed since, they
// are the levels made whole, and so are the frames, byte for byte.
TEST_F(ChangedPartTest, LevelsMadeFromTheFirstLevelInPartAreTheLevelsMadeWhole) {
  if (!ready()) return;
  constexpr std::uint32_t w = 256, h = 144;
  const std::vector<Planes> pictures = sequence(w, h);
  FrameBlocks blurred = blurred_at(w, h, 45, 26);
  // The zoomed frame reads the first level where it shows, then all of it.
  FrameBlocks panned = screen_shown_at(w, h, 160, 90, 2.5f, 1);
  panned.u.screen_now.x += 60;
  panned.u.screen_prev = panned.u.screen_now;
  ASSERT_TRUE(reads_screen_levels(blurred.u));
  ASSERT_FALSE(screen_levels_read(blurred.u, CursorFx{}, 6));
  Compositor in_part = make(), whole = make();
  whole.set_levels_in_part(false);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const Picture p = pictures[i].picture();
    std::optional<TexelRect> changed;
    if (i > 0) changed = changed_texels(pictures[i - 1].picture(), p);
    ASSERT_TRUE(in_part.upload_frame(FrameSlot::Screen, upload_view(p), changed));
    ASSERT_TRUE(whole.upload_frame(FrameSlot::Screen, upload_view(p), changed));
    for (const FrameBlocks* f : {&panned, &blurred}) {
      auto a = in_part.render_to_bytes(*f);
      auto b = whole.render_to_bytes(*f);
      ASSERT_TRUE(a) << test::error_text(a);
      ASSERT_TRUE(b) << test::error_text(b);
      EXPECT_TRUE(*a == *b) << "the frame differs";
    }
    for (std::uint32_t l = 1; l < in_part.screen_layer().texture().levels; ++l) {
      EXPECT_TRUE(read_level(*device_, in_part.screen_layer().texture(), l) ==
                  read_level(*device_, whole.screen_layer().texture(), l))
          << "level " << l;
    }
  }
}

// While playing, a blurred pan makes only the levels up to the one it
// reads; a frame that reads a level above them makes those whole from it.
// Each frame, and each level a frame reads, is the one made with every
// level, byte for byte, and once paused every level is. Reading no level
// but one above the first, the playing pan makes its levels straight from
// the planes: none of its pictures' first level is converted.
TEST_F(ChangedPartTest, APlayingBlurredPanMakesOnlyTheLevelsItReads) {
  if (!ready()) return;
  constexpr std::uint32_t w = 256, h = 144;
  const std::vector<Planes> pictures = sequence(w, h);
  const FrameBlocks near = blurred_at(w, h, 110, 62), far = blurred_at(w, h, 45, 26);
  ASSERT_EQ(motion_level_read(near.u), 1u);
  ASSERT_EQ(motion_level_read(far.u), 3u);
  Compositor playing = make(), paused = make();
  playing.set_playing_preview(true);
  auto same_levels = [&](std::uint32_t last) {
    for (std::uint32_t l = 1; l <= last; ++l) {
      EXPECT_TRUE(read_level(*device_, playing.screen_layer().texture(), l) ==
                  read_level(*device_, paused.screen_layer().texture(), l))
          << "level " << l;
    }
  };
  auto draw = [&](const FrameBlocks& f) {
    auto a = playing.render_to_bytes(f);
    auto b = paused.render_to_bytes(f);
    ASSERT_TRUE(a) << test::error_text(a);
    ASSERT_TRUE(b) << test::error_text(b);
    EXPECT_TRUE(*a == *b) << "the frame differs";
  };
  bool left = false;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const Picture p = pictures[i].picture();
    std::optional<TexelRect> changed;
    if (i > 0) changed = changed_texels(pictures[i - 1].picture(), p);
    ASSERT_TRUE(playing.upload_frame(FrameSlot::Screen, upload_view(p), changed));
    ASSERT_TRUE(paused.upload_frame(FrameSlot::Screen, upload_view(p), changed));
    draw(near);
    same_levels(1);
    EXPECT_TRUE(playing.screen_texels_converted().empty()) << "the first level was converted";
    // The levels above the one read are left as they were.
    if (read_level(*device_, playing.screen_layer().texture(), 3) !=
        read_level(*device_, paused.screen_layer().texture(), 3)) {
      left = true;
    }
    if (i % 3 == 2) {
      draw(far);
      same_levels(3);
      EXPECT_TRUE(playing.screen_texels_converted().empty()) << "the first level was converted";
    }
  }
  EXPECT_TRUE(left);
  // Paused on the next picture.
  playing.set_playing_preview(false);
  const Picture first = pictures.front().picture();
  const std::optional<TexelRect> back = changed_texels(pictures.back().picture(), first);
  ASSERT_TRUE(playing.upload_frame(FrameSlot::Screen, upload_view(first), back));
  ASSERT_TRUE(paused.upload_frame(FrameSlot::Screen, upload_view(first), back));
  draw(far);
  same_levels(playing.screen_layer().texture().levels - 1);
}

// A picture drawn first by a frame that reads no level (the screen at its
// own size), then by a playing blurred pan, which makes its level again over
// the part that changed: the levels change what the screen holds, so the
// pan's frame has a stamp of its own and the frame before it is told where.
// (Under the same stamp, every later frame at that picture would know
// nothing of its changes, and a still screen's pan would draw whole.)
TEST_F(ChangedPartTest, LevelsMadeAgainUnderAPictureGiveAStampOfTheirOwn) {
  if (!ready()) return;
  constexpr std::uint32_t w = 256, h = 144;
  const std::vector<Planes> pictures = sequence(w, h);
  const FrameBlocks sharp = shown_at(w, h, float(w), float(h), 1);
  const FrameBlocks blurred = blurred_at(w, h, 110, 62);
  ASSERT_EQ(motion_level_read(blurred.u), 1u);
  Compositor c = make();
  c.set_playing_preview(true);
  auto draw = [&](const FrameBlocks& f) {
    auto px = c.render_to_bytes(f);
    EXPECT_TRUE(px) << test::error_text(px);
    return c.last_screen_stamp();
  };
  ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, upload_view(pictures[0].picture()), std::nullopt));
  draw(sharp);
  draw(blurred);
  for (std::size_t i = 1; i <= 4; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const std::optional<TexelRect> part = changed_texels(pictures[i - 1].picture(), pictures[i].picture());
    ASSERT_TRUE(part);
    ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, upload_view(pictures[i].picture()), part));
    const std::uint64_t at_size = draw(sharp);
    const std::uint64_t panned = draw(blurred);
    EXPECT_NE(panned, at_size);
    EXPECT_EQ(c.screen_changed_since(at_size), part);
    EXPECT_EQ(c.screen_changed_since(panned), TexelRect{});
    EXPECT_EQ(draw(blurred), panned);
  }
}

// A play begun over levels made from the first level (a blurred frame
// drawn paused): its blurred pans go on making them from the first level
// where each new picture changed, and the frames after are told where; from
// the planes they would have been made whole. A picture nothing converted
// yet has its levels made from the planes alone. Every frame is the paused
// one, byte for byte.
TEST_F(ChangedPartTest, APlayBegunOverLevelsOfTheFirstLevelKeepsMakingThemInPart) {
  if (!ready()) return;
  constexpr std::uint32_t w = 256, h = 144;
  const std::vector<Planes> pictures = sequence(w, h);
  const FrameBlocks blurred = blurred_at(w, h, 110, 62);
  ASSERT_EQ(motion_level_read(blurred.u), 1u);
  Compositor c = make(), paused = make();
  auto draw = [&](const FrameBlocks& f) {
    auto a = c.render_to_bytes(f);
    auto b = paused.render_to_bytes(f);
    EXPECT_TRUE(a) << test::error_text(a);
    EXPECT_TRUE(b) << test::error_text(b);
    if (a && b) {
      EXPECT_TRUE(*a == *b) << "the frame differs";
    }
    return c.last_screen_stamp();
  };
  auto upload = [&](std::size_t i, std::optional<TexelRect> part) {
    ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, upload_view(pictures[i].picture()), part));
    ASSERT_TRUE(paused.upload_frame(FrameSlot::Screen, upload_view(pictures[i].picture()), part));
  };
  upload(0, std::nullopt);
  std::uint64_t stamp = draw(blurred);
  c.set_playing_preview(true);
  for (std::size_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const std::optional<TexelRect> part = changed_texels(pictures[i - 1].picture(), pictures[i].picture());
    ASSERT_TRUE(part);
    upload(i, part);
    const std::uint64_t now = draw(blurred);
    const std::optional<TexelRect> since = c.screen_changed_since(stamp);
    ASSERT_TRUE(since) << "the levels were made whole";
    EXPECT_NE(*since, (TexelRect{0, 0, w, h}));
    EXPECT_EQ(c.screen_texels_converted(), (TexelRect{0, 0, w, h}));
    stamp = now;
  }
  // A picture uploaded without its part: nothing of the first level is
  // converted for it.
  upload(4, std::nullopt);
  draw(blurred);
  EXPECT_TRUE(c.screen_texels_converted().empty());
  auto shown = c.render_to_bytes(blurred);
  ASSERT_TRUE(shown) << test::error_text(shown);
  test::write_golden_bgra("playing_blurred_pan.png", std::uint32_t(blurred.u.output_size.x),
                          std::uint32_t(blurred.u.output_size.y), *shown);
}

// Where the screen changed since an earlier frame: the union of the parts
// uploaded since (through a picture never drawn); nothing since the frame
// itself; not known across a held frame, masks put on or taken off, a frame
// that converts the first level, a picture uploaded without its part, or a
// stamp never seen; and known again for the frames after.
TEST_F(ChangedPartTest, ScreenChangedSinceAnswersTheChain) {
  if (!ready()) return;
  constexpr std::uint32_t w = 128, h = 72;
  const FrameBlocks stage = shown_at(w, h, 45, 26, 1);
  Compositor c = make();
  std::vector<Planes> pictures{Planes(w, h)};
  const TexelRect parts[] = {{10, 10, 14, 12}, {40, 20, 48, 30}, {100, 60, 101, 61}, {0, 0, 4, 4}, {64, 2, 70, 8}};
  for (const TexelRect& r : parts) {
    pictures.push_back(pictures.back());
    pictures.back().paint(r.x0, r.y0, r.x1, r.y1, std::uint8_t(30 + 20 * pictures.size()));
  }
  std::vector<Picture> shown;
  for (const Planes& p : pictures) shown.push_back(p.picture());
  // Picture i, with where it differs from picture `after` (none without).
  auto upload = [&](std::size_t i, std::optional<std::size_t> after) {
    std::optional<TexelRect> r;
    if (after) r = changed_texels(shown[*after], shown[i]);
    ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, upload_view(shown[i]), r));
  };
  auto draw = [&](const FrameBlocks& f) {
    auto px = c.render_to_bytes(f);
    EXPECT_TRUE(px) << test::error_text(px);
    return c.last_screen_stamp();
  };
  auto part = [&](std::size_t i, std::size_t after) { return *changed_texels(shown[after], shown[i]); };

  upload(0, std::nullopt);
  const std::uint64_t s0 = draw(stage);
  upload(1, 0);
  const std::uint64_t s1 = draw(stage);
  EXPECT_NE(s0, s1);
  EXPECT_EQ(c.screen_changed_since(s0), part(1, 0));
  EXPECT_EQ(c.screen_changed_since(s1), TexelRect{});
  upload(2, 1);
  upload(3, 2);  // the picture before was never drawn
  const std::uint64_t s3 = draw(stage);
  EXPECT_EQ(c.screen_changed_since(s1), united(part(2, 1), part(3, 2)));
  EXPECT_EQ(c.screen_changed_since(s0), united(part(1, 0), united(part(2, 1), part(3, 2))));
  EXPECT_FALSE(c.screen_changed_since(s3 ^ 1));

  // A held frame uploaded between.
  ASSERT_TRUE(c.upload_frame(FrameSlot::Held, upload_view(shown[0])));
  upload(4, 3);
  const std::uint64_t s4 = draw(stage);
  EXPECT_FALSE(c.screen_changed_since(s3));
  upload(5, 4);
  const std::uint64_t s5 = draw(stage);
  EXPECT_EQ(c.screen_changed_since(s4), part(5, 4));

  // Masks on, then off: their layers build the levels from the first one,
  // converted whole; the next picture follows that one where it differs.
  MaskFrameItem m;
  m.rect = {0.1, 0.1, 0.3, 0.3};
  m.opacity = 1;
  m.amount = 4;
  c.set_content_masks({m}, MaskStyle{}, 1.0);
  const std::uint64_t masked = draw(stage);
  EXPECT_FALSE(c.screen_changed_since(s5));
  EXPECT_FALSE(c.screen_changed_since(masked));
  c.set_content_masks({}, MaskStyle{}, 1.0);
  const std::uint64_t unmasked = draw(stage);
  EXPECT_FALSE(c.screen_changed_since(s5));
  EXPECT_FALSE(c.screen_changed_since(masked));
  EXPECT_EQ(c.screen_changed_since(unmasked), TexelRect{});
  upload(4, 5);
  const std::uint64_t s6 = draw(stage);
  EXPECT_EQ(c.screen_changed_since(unmasked), part(4, 5));
  upload(5, 4);
  const std::uint64_t s7 = draw(stage);
  EXPECT_EQ(c.screen_changed_since(s6), part(5, 4));

  // The first level brought up to date for a frame at full size: only
  // where the pictures since the whole one differ from it.
  draw(shown_at(w, h, float(w), float(h), 1));
  EXPECT_EQ(c.screen_changed_since(s7), part(5, 4));

  // Pictures without their part.
  upload(4, std::nullopt);
  const std::uint64_t again = draw(stage);
  upload(5, std::nullopt);
  draw(stage);
  EXPECT_FALSE(c.screen_changed_since(again));
}

}  // namespace
}  // namespace palvoro::compositor::changed_part
