#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/gpu/frame_upload.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/golden_png.h"
#include "gpu/src/readback.h"

// The kept screen picture and its rows drawn again only where a new
// recorded frame of a screen that holds its place differs from the one they
// were drawn from: the frames match, byte for byte, those drawn with the
// whole picture and rows drawn again.

namespace palvoro::compositor {
namespace {

constexpr std::uint32_t kSw = 1920, kSh = 1080;  // the recording
constexpr std::uint32_t kW = 690, kH = 388;      // the preview

// A recorded desktop (BGRA): a light window with a title bar, lines of
// dark text and a block of coloured cells on a blue desktop.
std::vector<std::uint8_t> desktop() {
  std::vector<std::uint8_t> pic(std::size_t(kSw) * kSh * 4);
  for (std::uint32_t y = 0; y < kSh; ++y) {
    for (std::uint32_t x = 0; x < kSw; ++x) {
      std::uint8_t* p = &pic[(std::size_t(y) * kSw + x) * 4];
      std::uint8_t b = 150, g = 90, r = 40;
      if (x >= 160 && x < 1760 && y >= 80 && y < 1000) {
        b = g = r = 245;
        if (y < 120) b = g = r = 215;
        else if (x >= 1200 && x < 1700 && y >= 200 && y < 700) {
          const std::uint32_t cell = (x - 1200) / 50 + 10 * ((y - 200) / 50);
          r = std::uint8_t(cell * 53 % 256), g = std::uint8_t(cell * 97 % 256), b = std::uint8_t(cell * 151 % 256);
        } else if (x >= 220 && x < 1150 && y >= 160 && (y / 3) % 6 == 0 && (x / 7 + y / 18) % 9 != 0) {
          b = g = r = 30;
        }
      }
      p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
    }
  }
  return pic;
}

// `pic` with the texels of `rect` set by `colour(x, y)` (BGR).
template <class F>
std::vector<std::uint8_t> painted(std::vector<std::uint8_t> pic, TexelRect rect, F colour) {
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::array<std::uint8_t, 3> c = colour(x, y);
      std::uint8_t* p = &pic[(std::size_t(y) * kSw + x) * 4];
      p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
  }
  return pic;
}

// The box of the texels where two pictures differ.
TexelRect differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  TexelRect box{kSw, kSh, 0, 0};
  for (std::uint32_t y = 0; y < kSh; ++y) {
    for (std::uint32_t x = 0; x < kSw; ++x) {
      const std::size_t i = (std::size_t(y) * kSw + x) * 4;
      if (std::equal(&a[i], &a[i] + 4, &b[i])) continue;
      box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x + 1), box.y1 = std::max(box.y1, y + 1);
    }
  }
  return box.empty() ? TexelRect{} : box;
}

// The pictures of a take that changes in small parts, each from the one
// before: a few texels, a one-texel line of sharp dark text, a rectangle at
// the picture's edge, one at the edge of the zoomed views, the same picture
// again, a window dragged (about 5 % of the picture) and a character typed.
struct Take {
  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<const char*> names;
};
Take small_changes() {
  Take t;
  auto add = [&](const char* name, std::vector<std::uint8_t> pic) {
    t.names.push_back(name);
    t.pictures.push_back(std::move(pic));
  };
  using C = std::array<std::uint8_t, 3>;
  add("first", desktop());
  add("a few texels", painted(t.pictures.back(), {1000, 500, 1003, 502}, [](auto, auto) { return C{0, 0, 200}; }));
  add("a line of text", painted(t.pictures.back(), {900, 560, 1100, 561}, [](std::uint32_t x, auto) {
        return x / 2 % 2 ? C{20, 20, 20} : C{245, 245, 245};
      }));
  add("the picture's edge",
      painted(t.pictures.back(), {1800, 0, 1920, 60}, [](std::uint32_t x, std::uint32_t y) {
        return C{std::uint8_t(x * 7), std::uint8_t(y * 11), 255};
      }));
  add("the zoomed view's edge", painted(t.pictures.back(), {850, 430, 880, 470}, [](auto, auto) { return C{0, 180, 0}; }));
  add("the same again", t.pictures.back());
  add("a window dragged", painted(t.pictures.back(), {700, 380, 1120, 640}, [](std::uint32_t x, std::uint32_t y) {
        return (x / 5 + y / 5) % 2 ? C{250, 250, 250} : C{60, 60, 120};
      }));
  add("a character typed", painted(t.pictures.back(), {1010, 470, 1016, 480}, [](auto, auto) { return C{10, 10, 10}; }));
  return t;
}

// A line typed a character at a time: `n` pictures, each a character more
// than the one before.
std::vector<std::vector<std::uint8_t>> typing(std::size_t n) {
  std::vector<std::vector<std::uint8_t>> out{desktop()};
  for (std::uint32_t k = 1; k < n; ++k) {
    out.push_back(painted(out.back(), {300 + 9 * k, 600, 306 + 9 * k, 611},
                          [](std::uint32_t x, std::uint32_t y) { return std::array<std::uint8_t, 3>{
                              std::uint8_t((x + y) % 3 ? 25 : 240), 25, 25}; }));
  }
  return out;
}

// How the preview frames the recording.
struct Framing {
  const char* name;
  std::array<float, 4> crop;
  std::uint32_t downscale = 1;  // 1: the windowed filters, else the trilinear taps
  float quality = 0;            // the magnified picture's improvement
  bool pointer = false;         // a pointer over the screen
  float half_width = 330;       // the screen's half width in the preview
  float levels = 0;             // the levels the frame reads (0: all the texture has)
};
const Framing kFramings[] = {
    {"minified preview", {0, 0, 1, 1}},
    {"minified preview with a pointer", {0, 0, 1, 1}, 1, 0, true},
    {"at about its size", {0.3f, 0.25f, 0.36f, 0.36f}},
    {"magnified zoom", {0.45f, 0.4f, 0.16f, 0.16f}, 1, 0.5f},
    {"trilinear preview", {0, 0, 1, 1}, 0},
    // Shown smaller than its last level allows the two-pass filter: its
    // taps in one pass.
    {"small, two levels", {0, 0, 1, 1}, 1, 0, false, 200, 2},
};

// The take of small changes, then a change under the pointer's tip, whose
// shade the contrast guard works out.
Take small_changes_and_one_under_the_pointer() {
  Take take = small_changes();
  take.names.push_back("under the pointer");
  take.pictures.push_back(
      painted(take.pictures.back(), {800, 440, 860, 500}, [](auto, auto) { return std::array<std::uint8_t, 3>{5, 5, 5}; }));
  return take;
}
// The pointer's contrast guard on, for a framing with a pointer: a fill
// and a rim close enough in luma for the guard to glow.
CursorFx guarded(const Framing& f) {
  CursorFx fx;
  if (f.pointer) fx.guard = 1, fx.fill = {1, 1, 1, 1}, fx.rim = {0.5f, 0.5f, 0.5f, 1};
  return fx;
}

class PartialInteriorTest : public test::DeviceTest {
 public:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!ready()) return;
    for (CompositePass* p : {&pass_, &reference_}) {
      auto made = CompositePass::create(*device_);
      ASSERT_TRUE(made) << test::error_text(made);
      *p = std::move(*made);
    }
    reference_.set_partial_screen(false);
    auto m = MipGenerator::create(*device_);
    ASSERT_TRUE(m);
    mips_ = std::move(*m);
    auto sprite = gpu::create_texture(*device_, "cursor", 16, 16, gpu::TextureFormat::Rgba8UnormSrgb,
                                      gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding);
    ASSERT_TRUE(sprite);
    std::vector<std::uint8_t> texels(16 * 16 * 4);
    for (std::size_t i = 0; i < texels.size(); i += 4) {
      const std::size_t x = i / 4 % 16, y = i / 64;
      const bool in = x <= y;
      texels[i] = texels[i + 1] = texels[i + 2] = in ? 30 : 0, texels[i + 3] = in ? 255 : 0;
    }
    gpu::TextureCopy dst;
    dst.texture = sprite->texture;
    ASSERT_TRUE(device_->queue().write_texture(dst, texels, 16 * 4, 16, 16));
    sprite_ = *sprite;
  }

  static Uniforms framed(const Framing& f, float levels) {
    Uniforms u;
    u.output_size = {float(kW), float(kH)};
    u.ref_px = kH / 1080.f;
    u.screen_now = u.screen_prev = {345, 194, f.half_width, f.half_width * 9 / 16};
    u.crop = {f.crop[0], f.crop[1], f.crop[2], f.crop[3]};
    u.screen_texels = {float(kSw), float(kSh)};
    u.screen_levels = f.levels > 0 ? f.levels : levels;
    u.screen_opacity = 1;
    u.radius = 8;
    u.corner_exponent = 5;
    u.downscale = f.downscale;
    u.bg_size = {float(kW), float(kH)};
    if (f.pointer) {
      u.cursor_opacity = 1;
      u.cursor_pos = u.cursor_pos_prev = {300, 170};
      u.cursor_samples = 1;
      u.cursor_size = {24, 24};
      u.cursor_hotspot = {1, 1};
    }
    return u;
  }

  std::vector<std::uint8_t> draw(CompositePass& pass, const Uniforms& u, const Visuals& v, const CompositeInputs& in,
                                 const CursorFx& fx = {}) {
    auto out = gpu::create_texture(*device_, "output", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb,
                                   gpu::texture_usage::kCopySrc | gpu::texture_usage::kRenderAttachment);
    EXPECT_TRUE(out);
    return draw_into(*out, pass, u, v, in, fx);
  }
  // The frame drawn into `out` and read back.
  std::vector<std::uint8_t> draw_into(const gpu::GpuTexture& out, CompositePass& pass, const Uniforms& u,
                                      const Visuals& v, const CompositeInputs& in, const CursorFx& fx = {}) {
    auto ring = gpu::ReadbackRing::create(*device_, "readback", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb, 1);
    auto enc = device_->create_command_encoder("frame");
    auto st = pass.draw(enc, out.view, u, v, fx, in);
    EXPECT_TRUE(st) << test::error_text(st);
    auto slot = ring->record(enc, out.texture);
    EXPECT_TRUE(device_->queue().submit(enc));
    std::vector<std::uint8_t> px(ring->frame_bytes());
    EXPECT_TRUE(ring->read(*slot, px));
    return px;
  }

  // The reference frame: drawn twice by the pass that draws every new
  // picture whole, so that the layers over the interior go over a kept
  // picture as the partial pass's do.
  std::vector<std::uint8_t> reference(const Uniforms& u, const Visuals& v, const CompositeInputs& in) {
    draw(reference_, u, v, in);
    return draw(reference_, u, v, in);
  }

  void upload(const std::vector<std::uint8_t>& pic) {
    ASSERT_TRUE(upload_screen_frame(*device_, mips_, screen_, BgraFrame{pic, kSw, kSh, kSw * 4}));
  }

  // The callable the compositor gives: where the picture shown now differs
  // from the one an earlier stamp showed, found from the pictures
  // themselves; none for a stamp it does not know. `short_by_one` plants a
  // fault: the rectangle one texel short at its bottom.
  void answer_changes(CompositeInputs& in, bool short_by_one = false) {
    in.screen_changed_since = [this, short_by_one](std::uint64_t earlier) -> std::optional<TexelRect> {
      const auto it = shown_.find(earlier);
      if (it == shown_.end() || unknown_.contains(earlier)) return std::nullopt;
      TexelRect r = differing(*it->second, *now_);
      if (short_by_one && !r.empty()) --r.y1;
      return r;
    };
  }
  // Fresh passes for a framing, showing the take's first picture under
  // stamp 100.
  void start(const Framing& f, const Take& take, CompositeInputs& in, Visuals& v, bool short_by_one) {
    SetUp();
    ASSERT_TRUE(ready());
    shown_.clear();
    answer_changes(in, short_by_one);
    if (f.pointer) in.cursor = sprite_.view;
    v.quality = f.quality;
    show(in, take.pictures[0], 100);
  }
  // `pic` shown under `stamp`.
  void show(CompositeInputs& in, const std::vector<std::uint8_t>& pic, std::uint64_t stamp) {
    upload(pic);
    shown_[stamp] = &pic;
    now_ = &pic;
    in.screen = screen_.base.view;
    in.screen_stamp = stamp;
  }

  static std::size_t bytes_apart(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
  static int worst(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
  }

  CompositePass pass_, reference_;
  MipGenerator mips_;
  gpu::MipTexture screen_;
  gpu::GpuTexture sprite_;
  std::map<std::uint64_t, const std::vector<std::uint8_t>*> shown_;
  std::map<std::uint64_t, bool> unknown_;
  const std::vector<std::uint8_t>* now_ = nullptr;
};

// Through a take that changes in small parts, under a minified preview
// (which reads the second level), a framing at about the recording's size,
// a magnified zoom, the trilinear taps and with a pointer over the screen:
// every frame matches, byte for byte, the frame drawn with the picture and
// rows drawn whole, while only the part that reads the change was drawn.
TEST_F(PartialInteriorTest, ChangedPartsRedrawnMatchThePictureDrawnWhole) {
  const Take take = small_changes();
  for (const Framing& f : kFramings) {
    SCOPED_TRACE(f.name);
    CompositeInputs in;
    Visuals v;
    ASSERT_NO_FATAL_FAILURE(start(f, take, in, v, false));
    std::uint64_t stamp = 100;
    const Uniforms u = framed(f, float(screen_.levels));
    // The first picture drawn and kept.
    draw(pass_, u, v, in);
    EXPECT_EQ(bytes_apart(draw(pass_, u, v, in), reference(u, v, in)), 0u);
    ASSERT_TRUE(pass_.used_screen_picture());
    std::uint64_t whole = pass_.screen_picture_draws();
    for (std::size_t i = 1; i < take.pictures.size(); ++i) {
      SCOPED_TRACE(take.names[i]);
      show(in, take.pictures[i], ++stamp);
      const std::uint64_t patches = pass_.screen_picture_patches();
      const auto frame = draw(pass_, u, v, in);
      const auto ref = reference(u, v, in);
      EXPECT_EQ(bytes_apart(frame, ref), 0u) << "worst " << worst(frame, ref);
      // The dragged window fills the magnified view: drawn whole.
      const bool fills_view = std::string(take.names[i]) == "a window dragged" && f.crop[2] < 0.2f;
      EXPECT_EQ(pass_.screen_picture_patches(), patches + (fills_view ? 0 : 1));
      EXPECT_EQ(pass_.screen_picture_draws(), whole + (fills_view ? 1 : 0));
      whole = pass_.screen_picture_draws();
      if (i == 2) test::write_golden_bgra(std::string("partial interior, ") + f.name + ".png", kW, kH, frame);
    }
    // The same picture under a new stamp draws nothing.
    show(in, take.pictures.back(), ++stamp);
    draw(pass_, u, v, in);
    EXPECT_EQ(pass_.patched_pixels(), 0u);
    // The windowed filter in two passes patched its rows too.
    if (f.downscale == 1 && f.levels == 0) {
      EXPECT_GT(pass_.screen_rows_patches(), 0u);
    } else {
      EXPECT_EQ(pass_.screen_rows_patches(), 0u);
    }
  }
}

// A character typed draws a small part of the interior, the rows likewise.
TEST_F(PartialInteriorTest, ASmallChangeDrawsASmallPart) {
  const Take take = small_changes();
  CompositeInputs in;
  answer_changes(in);
  Visuals v;
  show(in, take.pictures[0], 1);
  const Uniforms u = framed(kFramings[0], float(screen_.levels));
  draw(pass_, u, v, in);
  draw(pass_, u, v, in);
  ASSERT_TRUE(pass_.used_screen_picture());
  show(in, take.pictures[1], 2);
  draw(pass_, u, v, in);
  EXPECT_EQ(pass_.screen_picture_patches(), 1u);
  EXPECT_EQ(pass_.screen_rows_patches(), 1u);
  // Three texels across at about 2.9 texels a pixel, with the reach of the
  // filter's taps: a few pixels each way.
  EXPECT_GT(pass_.patched_pixels(), 0u);
  EXPECT_LT(pass_.patched_pixels(), 15u * 15u);
}

// A rectangle one texel short misses a change the frames show: the
// comparison sees it in every framing (a line of text one texel tall is
// missed whole), and the magnified zoom, where a texel is two pixels and
// more, sees even the one row missed of a change two rows tall.
TEST_F(PartialInteriorTest, ARectangleOneTexelShortIsSeen) {
  const Take take = small_changes();
  for (const Framing& f : kFramings) {
    SCOPED_TRACE(f.name);
    CompositeInputs in;
    Visuals v;
    ASSERT_NO_FATAL_FAILURE(start(f, take, in, v, true));
    const Uniforms u = framed(f, float(screen_.levels));
    draw(pass_, u, v, in);
    draw(pass_, u, v, in);
    std::vector<std::size_t> apart;
    for (std::size_t i = 1; i <= 2; ++i) {
      show(in, take.pictures[i], 100 + i);
      const auto frame = draw(pass_, u, v, in);
      apart.push_back(bytes_apart(frame, reference(u, v, in)));
    }
    EXPECT_GT(apart[1], 0u) << "the line of text";
    if (f.quality > 0) {
      EXPECT_GT(apart[0], 0u) << "the few texels";
    }
  }
}

// A new picture is drawn whole when the screen moves, when the filter
// changes, when where it changed is not known (other masks over it) and
// when the partial redraw is off; the frames still match.
TEST_F(PartialInteriorTest, OtherChangesDrawThePictureWhole) {
  const auto pictures = typing(16);
  CompositeInputs in;
  answer_changes(in);
  Visuals v;
  std::uint64_t stamp = 1;
  show(in, pictures[0], stamp);
  Uniforms u = framed(kFramings[0], float(screen_.levels));
  draw(pass_, u, v, in);
  draw(pass_, u, v, in);
  struct Step {
    const char* name;
    void (*change)(Uniforms&, CompositeInputs&, PartialInteriorTest&);
  };
  const Step steps[] = {
      {"the screen moves",
       [](Uniforms& u, CompositeInputs&, PartialInteriorTest&) {
         u.screen_now.x += 2;
         u.screen_prev = u.screen_now;
       }},
      {"another filter", [](Uniforms& u, CompositeInputs&, PartialInteriorTest&) { u.downscale = 0; }},
      {"not known where", [](Uniforms&, CompositeInputs& in, PartialInteriorTest& t) {
         t.unknown_[in.screen_stamp] = true;
       }},
      {"partial redraw off", [](Uniforms&, CompositeInputs&, PartialInteriorTest& t) { t.pass_.set_partial_screen(false); }},
  };
  std::size_t next = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Settled first: the next small change patches the kept picture.
    show(in, pictures[next++], ++stamp);
    std::uint64_t patches = pass_.screen_picture_patches();
    EXPECT_EQ(bytes_apart(draw(pass_, u, v, in), reference(u, v, in)), 0u);
    show(in, pictures[next++], ++stamp);
    EXPECT_EQ(bytes_apart(draw(pass_, u, v, in), reference(u, v, in)), 0u);
    EXPECT_GT(pass_.screen_picture_patches(), patches);
    // Then the change, with a new picture.
    s.change(u, in, *this);
    show(in, pictures[next++], ++stamp);
    patches = pass_.screen_picture_patches();
    EXPECT_EQ(bytes_apart(draw(pass_, u, v, in), reference(u, v, in)), 0u);
    EXPECT_EQ(pass_.screen_picture_patches(), patches);
  }
}

// A patch recorded into an encoder that was dropped never reached the kept
// picture or rows: the next frame does not build on it.
TEST_F(PartialInteriorTest, APatchDroppedUnsubmittedIsForgotten) {
  const auto pictures = typing(4);
  CompositeInputs in;
  answer_changes(in);
  Visuals v;
  show(in, pictures[0], 1);
  const Uniforms u = framed(kFramings[0], float(screen_.levels));
  draw(pass_, u, v, in);
  draw(pass_, u, v, in);
  show(in, pictures[1], 2);
  auto out = gpu::create_target_texture(*device_, "dropped", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb);
  ASSERT_TRUE(out);
  {
    auto enc = device_->create_command_encoder("dropped");
    ASSERT_TRUE(pass_.draw(enc, out->view, u, v, {}, in));
  }
  EXPECT_EQ(pass_.screen_picture_patches(), 1u);
  pass_.forget_unsubmitted();
  show(in, pictures[2], 3);
  EXPECT_EQ(bytes_apart(draw(pass_, u, v, in), reference(u, v, in)), 0u);
  EXPECT_EQ(pass_.screen_picture_patches(), 1u);
  show(in, pictures[3], 4);
  EXPECT_EQ(bytes_apart(draw(pass_, u, v, in), reference(u, v, in)), 0u);
  EXPECT_EQ(pass_.screen_picture_patches(), 2u);
}

// Where a frame differs from the one drawn before it, as the pass says:
// every pixel that differs lies in the rectangle it gives, through a take
// of small changes under every framing, with the pointer's contrast guard
// reading a screen that changes under its tip; nothing when the picture is
// the same; not known when the frame's blocks changed too.
TEST_F(PartialInteriorTest, SaysWhereTheOutputChangedSinceTheFrameBefore) {
  const Take take = small_changes_and_one_under_the_pointer();
  for (const Framing& f : kFramings) {
    SCOPED_TRACE(f.name);
    CompositeInputs in;
    Visuals v;
    ASSERT_NO_FATAL_FAILURE(start(f, take, in, v, false));
    const CursorFx fx = guarded(f);
    std::uint64_t stamp = 100;
    const Uniforms u = framed(f, float(screen_.levels));
    std::vector<std::uint8_t> before = draw(pass_, u, v, in, fx);
    EXPECT_FALSE(pass_.changed_output().has_value()) << "the first frame has none before it";
    std::size_t known = 0;
    for (std::size_t i = 1; i < take.pictures.size(); ++i) {
      SCOPED_TRACE(take.names[i]);
      show(in, take.pictures[i], ++stamp);
      const std::vector<std::uint8_t> now = draw(pass_, u, v, in, fx);
      const std::optional<PixelRect> changed = pass_.changed_output();
      if (changed) {
        ++known;
        std::size_t outside = 0;
        for (std::uint32_t y = 0; y < kH; ++y) {
          for (std::uint32_t x = 0; x < kW; ++x) {
            const std::size_t k = (std::size_t(y) * kW + x) * 4;
            const bool in_rect = x >= changed->x && x < changed->x + changed->w && y >= changed->y && y < changed->y + changed->h;
            if (!in_rect && !std::equal(&now[k], &now[k] + 4, &before[k])) ++outside;
          }
        }
        EXPECT_EQ(outside, 0u) << "pixels changed outside " << changed->x << "," << changed->y << " " << changed->w
                               << "×" << changed->h;
        if (std::string(take.names[i]) == "the same again") {
          EXPECT_EQ(changed->w * changed->h, 0u);
        } else {
          EXPECT_LT(std::uint64_t(changed->w) * changed->h, std::uint64_t(kW) * kH);
        }
      }
      before = now;
    }
    EXPECT_EQ(known, take.pictures.size() - 1) << "every frame of a still screen says where it changed";
    // Another place for the screen: not known.
    Uniforms moved = u;
    moved.screen_now.x += 3;
    moved.screen_prev.x += 3;
    draw(pass_, moved, v, in, fx);
    EXPECT_FALSE(pass_.changed_output().has_value());
  }
}

// A target that still holds the frame drawn before is drawn again only
// where the new frame can differ from it: through the take under every
// framing (the pointer's guard over a change under its tip among them),
// each frame matches, byte for byte, the frame drawn whole into a fresh
// target, while a few texels changed draw a few pixels. Not said, another
// texture, or another place for the screen: the frame is drawn whole.
TEST_F(PartialInteriorTest, AKeptTargetIsDrawnOnlyWhereTheFrameChanged) {
  const Take take = small_changes_and_one_under_the_pointer();
  for (const Framing& f : kFramings) {
    SCOPED_TRACE(f.name);
    CompositeInputs in;
    Visuals v;
    ASSERT_NO_FATAL_FAILURE(start(f, take, in, v, false));
    const CursorFx fx = guarded(f);
    auto kept = gpu::create_target_texture(*device_, "kept output", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb);
    ASSERT_TRUE(kept);
    std::uint64_t stamp = 100;
    const Uniforms u = framed(f, float(screen_.levels));
    draw_into(*kept, pass_, u, v, in, fx);
    for (std::size_t i = 1; i < take.pictures.size(); ++i) {
      SCOPED_TRACE(take.names[i]);
      show(in, take.pictures[i], ++stamp);
      const std::uint64_t clipped = pass_.clipped_frames();
      pass_.target_holds_last_frame();
      const auto frame = draw_into(*kept, pass_, u, v, in, fx);
      draw(reference_, u, v, in, fx);
      const auto ref = draw(reference_, u, v, in, fx);
      EXPECT_EQ(bytes_apart(frame, ref), 0u) << "worst " << worst(frame, ref);
      EXPECT_EQ(pass_.clipped_frames(), clipped + 1);
      if (std::string(take.names[i]) == "a few texels" && !f.pointer) {
        EXPECT_LT(pass_.clipped_pixels(), 40u * 40u);
      }
    }
    const std::uint64_t clipped = pass_.clipped_frames();
    show(in, take.pictures[1], ++stamp);
    draw_into(*kept, pass_, u, v, in, fx);
    EXPECT_EQ(pass_.clipped_frames(), clipped) << "not said";
    show(in, take.pictures[2], ++stamp);
    pass_.target_holds_last_frame();
    draw(pass_, u, v, in, fx);
    EXPECT_EQ(pass_.clipped_frames(), clipped) << "another texture";
    Uniforms moved = u;
    moved.screen_now.x += 3;
    moved.screen_prev.x += 3;
    pass_.target_holds_last_frame();
    const auto frame = draw_into(*kept, pass_, moved, v, in, fx);
    EXPECT_EQ(pass_.clipped_frames(), clipped) << "the screen moved";
    // (Both draw the first frame at the new place straight, nothing kept.)
    EXPECT_EQ(bytes_apart(frame, draw(reference_, moved, v, in, fx)), 0u);
  }
}

// A pointer moving over a still screen: a target that holds the frame
// before is drawn again only where the pointer was and is (with its shadow
// and the contrast guard's glow), the picture changing under it or not, and
// each frame matches, byte for byte, the frame drawn whole. A pointer with
// an effect over the whole screen is drawn whole.
TEST_F(PartialInteriorTest, AMovingPointerRedrawsOnlyWhereItWasAndIs) {
  const Take take = small_changes();
  const Framing f = kFramings[1];  // the minified preview with a pointer
  ASSERT_TRUE(f.pointer);
  struct Move {
    const char* name;
    Vec2 to, from;          // the pointer's place at the shutter's end and start
    float turn = 0;         // its turn at the end (0 at the start)
    std::size_t picture;    // the picture shown with it
    // The most pixels drawn: about the pointer's boxes for a step; the box
    // round both places (one rectangle) for a jump or a change elsewhere.
    std::uint64_t most = 100 * 100;
  };
  const Move moves[] = {
      {"a step", {310, 176}, {310, 176}, 0, 0},
      {"a step under motion blur", {330, 190}, {312, 178}, 0, 0},
      {"turning", {334, 193}, {330, 190}, 0.3f, 0},
      {"with the picture changed far from it", {340, 196}, {336, 194}, 0, 7, kW * kH / 2},
      {"onto the background", {6, 120}, {6, 120}, 0, 7, kW * kH / 4},
      {"back over the screen", {200, 300}, {200, 300}, 0, 7, kW * kH / 4},
      {"still", {200, 300}, {200, 300}, 0, 7},
  };
  CompositeInputs in;
  Visuals v;
  ASSERT_NO_FATAL_FAILURE(start(f, take, in, v, false));
  const CursorFx fx = guarded(f);
  auto kept = gpu::create_target_texture(*device_, "kept output", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb);
  ASSERT_TRUE(kept);
  std::uint64_t stamp = 100;
  Uniforms u = framed(f, float(screen_.levels));
  u.cursor_shadow_opacity = 0.5f;
  u.cursor_shadow_offset = 3;
  u.cursor_shadow_blur = 4;
  u.cursor_shadow_lod = 1;
  draw_into(*kept, pass_, u, v, in, fx);
  draw_into(*kept, pass_, u, v, in, fx);
  std::size_t shown = 0;
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    if (m.picture != shown) show(in, take.pictures[shown = m.picture], ++stamp);
    u.cursor_pos = m.to;
    u.cursor_pos_prev = m.from;
    u.cursor_rotation = m.turn;
    u.cursor_samples = m.to.x == m.from.x && m.to.y == m.from.y ? 1 : 4;
    const std::uint64_t clipped = pass_.clipped_frames();
    pass_.target_holds_last_frame();
    const auto frame = draw_into(*kept, pass_, u, v, in, fx);
    draw(reference_, u, v, in, fx);
    const auto ref = draw(reference_, u, v, in, fx);
    EXPECT_EQ(bytes_apart(frame, ref), 0u) << "worst " << worst(frame, ref);
    EXPECT_EQ(pass_.clipped_frames(), clipped + 1);
    EXPECT_LT(pass_.clipped_pixels(), m.most);
    if (&m == &moves[3]) test::write_golden_bgra("pointer moved over a kept frame.png", kW, kH, frame);
  }
  // A pointer effect may draw beyond the pointer's box (its place alone
  // moved here): the frame is drawn whole.
  CursorFx spot = fx;
  spot.effect = 2;
  spot.spot = {200, 300, 60, 0};
  spot.spot_radius = 60;
  spot.spot_dim = 0.5f;
  draw_into(*kept, pass_, u, v, in, spot);
  u.cursor_pos = u.cursor_pos_prev = {260, 280};
  const std::uint64_t clipped = pass_.clipped_frames();
  pass_.target_holds_last_frame();
  draw_into(*kept, pass_, u, v, in, spot);
  EXPECT_EQ(pass_.clipped_frames(), clipped) << "a pointer effect";
}

// A zoomed-in view panning over a still picture, minified by the two-pass
// filter: each frame's rows pass draws only the rows of the filter's level
// its view reads (the rows held beyond them are the last frame's, for
// other columns), and every frame matches, byte for byte, the frame whose
// rows pass drew every row. At the level itself and at the level above,
// with the pointer's pieces over the interior, and out to the picture's
// top and bottom edges.
TEST_F(PartialInteriorTest, APanDrawsOnlyTheRowsItsViewReads) {
  struct Pan {
    const char* name;
    float half_width;  // the screen's half width in the preview
    float size;        // the crop's side (a 2× zoom: 0.5)
    bool pointer;
    std::uint32_t level;  // the level the filter reads
  };
  const Pan pans[] = {
      {"zoomed 2×", 345, 0.5f, false, 0},
      {"zoomed 2× under the pointer", 345, 0.5f, true, 0},
      {"shown small, from the second level", 200, 0.8f, false, 1},
  };
  // Where the view's top left corner goes, as fractions of how far it can:
  // the top edge, about, the bottom edge and back.
  const std::array<float, 2> stops[] = {{0, 0}, {0.3f, 0.15f}, {0.7f, 0.5f}, {1, 1}, {0.45f, 0.8f}, {0.1f, 0.35f}};
  const std::vector<std::uint8_t> pic = desktop();
  for (const Pan& pan : pans) {
    SCOPED_TRACE(pan.name);
    CompositeInputs in;
    Visuals v;
    SetUp();
    ASSERT_TRUE(ready());
    answer_changes(in);
    if (pan.pointer) in.cursor = sprite_.view;
    show(in, pic, 7);
    Framing f{pan.name, {0, 0, pan.size, pan.size}, 1, 0, pan.pointer, pan.half_width};
    const std::uint32_t level_rows = kSh >> pan.level;
    for (const auto& stop : stops) {
      SCOPED_TRACE(testing::Message() << "at " << stop[0] << ", " << stop[1]);
      f.crop[0] = stop[0] * (1 - pan.size);
      f.crop[1] = stop[1] * (1 - pan.size);
      const Uniforms u = framed(f, float(screen_.levels));
      const auto frame = draw(pass_, u, v, in);
      const auto ref = draw(reference_, u, v, in);
      EXPECT_EQ(bytes_apart(frame, ref), 0u) << "worst " << worst(frame, ref);
      EXPECT_EQ(reference_.screen_rows_drawn(), level_rows);
      EXPECT_LT(pass_.screen_rows_drawn(), std::uint32_t(level_rows * (pan.size + 0.05f)));
      if (&stop == &stops[2]) test::write_golden_bgra(std::string("panned, ") + pan.name + ".png", kW, kH, frame);
    }
  }
}

}  // namespace
}  // namespace palvoro::compositor

namespace palvoro::compositor {
namespace {

// A playing preview's view zoomed 2× (the screen twice the preview's size)
// panning by whole pixels: each frame moves the kept picture and draws only
// what came into view and what changed. It matches the frame drawn whole
// within two steps, no brighter or darker: the dither's noise in the kept
// pixels moves with the picture rather than staying with the frame's
// pixels. A move by part of a pixel draws the picture whole.
TEST_F(PartialInteriorTest, APlayingPanByWholePixelsMovesTheKeptPicture) {
  const std::vector<std::vector<std::uint8_t>> typed = typing(3);
  struct Step {
    const char* name;
    Vec2 centre;
    std::size_t picture = 0;
    bool shifted = true;
  };
  const Step steps[] = {
      {"three to the right", {443, 244}},
      {"two up", {443, 242}},
      {"diagonally", {438, 246}},
      {"a character typed meanwhile", {439, 247}, 1},
      {"a character typed far from the edges", {440, 247}, 2},
      {"the screen's side comes into view", {-8, 200}, 2},
      {"further along it", {-15, 203}, 2},
      {"by part of a pixel", {-14.5f, 203.25f}, 2, false},
      {"whole pixels from there", {-12.5f, 201.25f}, 2},
  };
  CompositeInputs in;
  Visuals v;
  answer_changes(in);
  in.cursor = sprite_.view;
  std::uint64_t stamp = 10;
  show(in, typed[0], stamp);
  Framing f{"zoomed 2×", {0, 0, 1, 1}, 1, 0, true, 690};
  Uniforms u = framed(f, float(screen_.levels));
  u.screen_now.x = u.screen_prev.x = 440;
  u.screen_now.y = u.screen_prev.y = 244;
  pass_.shift_pans(true);
  draw(pass_, u, v, in);
  std::size_t shown = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.picture != shown) show(in, typed[shown = s.picture], ++stamp);
    u.screen_now.x = u.screen_prev.x = s.centre.x;
    u.screen_now.y = u.screen_prev.y = s.centre.y;
    u.cursor_pos = u.cursor_pos_prev = {s.centre.x - 100, s.centre.y - 60};
    const std::uint64_t shifts = pass_.screen_picture_shifts();
    const auto frame = draw(pass_, u, v, in);
    const auto ref = reference(u, v, in);
    // Half a pixel out, the text's edges would be tens of steps apart.
    EXPECT_LE(worst(frame, ref), 2);
    double sum = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) sum += int(frame[i]) - int(ref[i]);
    EXPECT_LT(std::abs(sum / double(frame.size())), 0.02);
    if (!s.shifted) {
      EXPECT_EQ(bytes_apart(frame, ref), 0u);
    }
    EXPECT_EQ(pass_.screen_picture_shifts(), shifts + (s.shifted ? 1 : 0));
    // Only a band as wide as the move, and the characters' reach.
    if (s.shifted && s.picture == 0) {
      EXPECT_LE(pass_.shifted_pixels(), std::uint64_t(8 * (kW + kH)));
    }
    if (&s == &steps[6]) test::write_golden_bgra("panned by whole pixels.png", kW, kH, frame);
  }
  // Not playing: the picture is drawn whole at every new place.
  pass_.shift_pans(false);
  u.screen_now.x = u.screen_prev.x = u.screen_now.x + 2;
  const std::uint64_t shifts = pass_.screen_picture_shifts();
  EXPECT_EQ(bytes_apart(draw(pass_, u, v, in), reference(u, v, in)), 0u);
  EXPECT_EQ(pass_.screen_picture_shifts(), shifts);
}

// The same view panning blurred (two samples a pixel along the shutter's
// travel, the travel kept from frame to frame): each frame moves the kept
// picture and draws only what came into view and what changed. A kept pixel
// is the one drawn before it moved, its samples' jitter with it; every pixel
// is within two steps of the frame drawn whole or of the frame before moved,
// and the pixels about a character typed meanwhile are drawn anew. A new
// travel draws the picture whole.
TEST_F(PartialInteriorTest, APlayingBlurredPanByWholePixelsMovesTheKeptPicture) {
  const std::vector<std::vector<std::uint8_t>> typed = typing(3);
  struct Step {
    const char* name;
    Vec2 centre;
    std::size_t picture = 0;
    Vec2 travel{-3.25f, 1.5f};
    bool shifted = true;
  };
  const Step steps[] = {
      {"three to the right", {703, 244}},
      {"two up", {703, 242}},
      {"a character typed meanwhile", {706, 243}, 1},
      {"the screen's side comes into view", {1000, 200}, 1},
      {"further along it", {1007, 203}, 1},
      {"another travel", {1010, 204}, 1, {-5.5f, 0.5f}, false},
      {"the new travel kept", {1013, 205}, 2, {-5.5f, 0.5f}},
  };
  CompositeInputs in;
  Visuals v;
  answer_changes(in);
  std::uint64_t stamp = 10;
  show(in, typed[0], stamp);
  Framing f{"zoomed 2×", {0, 0, 1, 1}, 1, 0, false, 690};
  Uniforms u = framed(f, float(screen_.levels));
  u.screen_samples = 2;
  auto place = [&u](Vec2 centre, Vec2 travel) {
    u.screen_now.x = centre.x, u.screen_now.y = centre.y;
    u.screen_prev.x = centre.x + travel.x, u.screen_prev.y = centre.y + travel.y;
  };
  place({700, 244}, steps[0].travel);
  for (CompositePass* p : {&pass_, &reference_}) p->compile_pan_counts(2);
  pass_.shift_pans(true);
  std::vector<std::uint8_t> before = draw(pass_, u, v, in);
  Vec2 was{700, 244};
  std::size_t shown = 0, shown_before = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.picture != shown) show(in, typed[shown = s.picture], ++stamp);
    place(s.centre, s.travel);
    const std::uint64_t shifts = pass_.screen_picture_shifts();
    const auto frame = draw(pass_, u, v, in);
    const auto ref = reference(u, v, in);
    EXPECT_EQ(pass_.screen_picture_shifts(), shifts + (s.shifted ? 1 : 0));
    if (!s.shifted) {
      EXPECT_EQ(bytes_apart(frame, ref), 0u);
    } else {
      const int dx = int(s.centre.x - was.x), dy = int(s.centre.y - was.y);
      std::size_t neither = 0, kept = 0;
      for (int y = 0; y < int(kH); ++y) {
        for (int x = 0; x < int(kW); ++x) {
          const std::size_t i = (std::size_t(y) * kW + x) * 4;
          int from_ref = 0, from_before = 255;
          for (int c = 0; c < 3; ++c) from_ref = std::max(from_ref, std::abs(int(frame[i + c]) - int(ref[i + c])));
          const int bx = x - dx, by = y - dy;
          if (bx >= 0 && by >= 0 && bx < int(kW) && by < int(kH)) {
            const std::size_t j = (std::size_t(by) * kW + bx) * 4;
            from_before = 0;
            for (int c = 0; c < 3; ++c) from_before = std::max(from_before, std::abs(int(frame[i + c]) - int(before[j + c])));
          }
          neither += from_ref > 2 && from_before > 2;
          kept += from_ref > 2 && from_before <= 2;
        }
      }
      EXPECT_EQ(neither, 0u);
      // The jitter moved with the picture: it differs from the frame drawn
      // whole along the blurred edges.
      EXPECT_GT(kept, 100u);
      // Only a band as wide as the move and the blur's reach, and the
      // character's.
      if (std::abs(dx) < 10 && std::abs(dy) < 10) {
        EXPECT_LE(pass_.shifted_pixels(),
                  std::uint64_t((std::abs(dx) + 8) * kH + (std::abs(dy) + 8) * kW) + (s.picture != shown_before ? 40 * 40 : 0));
      }
      double sum = 0;
      for (std::size_t i = 0; i < frame.size(); ++i) sum += int(frame[i]) - int(ref[i]);
      EXPECT_LT(std::abs(sum / double(frame.size())), 0.05);
    }
    if (s.picture != shown_before) {
      // Every pixel the new character changes (the frame drawn whole from
      // the picture before, at the same place, tells them) is drawn anew.
      show(in, typed[shown_before], stamp - 1);
      const auto old_ref = reference(u, v, in);
      show(in, typed[s.picture], stamp);
      std::size_t changed = 0, stale = 0;
      for (std::size_t i = 0; i < frame.size(); i += 4) {
        int by_char = 0, from_ref = 0;
        for (int c = 0; c < 3; ++c) {
          by_char = std::max(by_char, std::abs(int(ref[i + c]) - int(old_ref[i + c])));
          from_ref = std::max(from_ref, std::abs(int(frame[i + c]) - int(ref[i + c])));
        }
        changed += by_char > 2;
        stale += by_char > 2 && from_ref > 2;
      }
      EXPECT_GT(changed, 20u);
      EXPECT_EQ(stale, 0u);
      if (s.picture == 1) {
        test::write_golden_bgra("blurred pan by whole pixels.png", kW, kH, frame);
        test::write_golden_bgra("blurred pan drawn whole.png", kW, kH, ref);
      }
    }
    shown_before = s.picture;
    before = frame;
    was = s.centre;
  }
}

}  // namespace
}  // namespace palvoro::compositor
