/*
 * Renders a drawn portrait through the camera step on the test device and judges the pixels that
 * come back. The fixture uploads the portrait's picture and matte before each test; a test then
 * fills an Fx record, has it drawn into a new target, and compares the returned bytes with the
 * portrait or with a second render. The first test instead compares the memory layout of Fx with
 * the block the shader program reports. The others go from settings that must change nothing,
 * through effects that must stay in their area, to each effect alone.
 */
#include "compositor/src/camera/camera_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include "base/testing/testing.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/src/camera/portrait.h"
#include "compositor/src/gpu/look_cache.h"
#include "gpu/src/readback.h"

namespace palvoro {
namespace {

using camera_fx::Fx;

// Portrait, textures and readback share this size, so a byte index means the same pixel in all of
// them.
constexpr std::uint32_t kW = 320, kH = 180;

class CameraStepTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Without a device there is nothing to create, and the members below stay empty.
    if (!ready()) return;
    auto s = camera_fx::CameraStep::create(*device_);
    ASSERT_TRUE(s) << test::error_text(s);
    step_ = std::move(*s);
    portrait_ = portrait::render(kW, kH);

    gpu::TextureDesc d;
    d.label = "camera picture";
    d.width = kW;
    d.height = kH;
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::texture_usage::kTextureBinding | gpu::texture_usage::kCopyDst;
    // The bytes are stored unchanged in a plain format but sampled through an sRGB view, which
    // decodes them to linear. The sRGB target encodes them again, so an untouched picture returns
    // to its old values apart from rounding.
    d.srgb_view = true;
    auto t = device_->create_texture(d);
    ASSERT_TRUE(t) << test::error_text(t);
    picture_ = *t;
    gpu::TextureCopy dst;
    dst.texture = picture_;
    ASSERT_TRUE(device_->queue().write_texture(dst, portrait_.picture, kW * 4, kW, kH));
    gpu::ViewDesc srgb;
    srgb.srgb = true;
    auto v = picture_.create_view(srgb);
    ASSERT_TRUE(v);
    picture_view_ = *v;

    auto m = gpu::create_texture(*device_, "matte", kW, kH, gpu::TextureFormat::R8Unorm,
                                 gpu::texture_usage::kTextureBinding | gpu::texture_usage::kCopyDst);
    ASSERT_TRUE(m);
    gpu::TextureCopy mdst;
    mdst.texture = m->texture;
    // One byte per pixel here, so a row is kW bytes, against kW * 4 for the picture.
    ASSERT_TRUE(device_->queue().write_texture(mdst, portrait_.matte, kW, kW, kH));
    matte_ = m->view;
  }

  // The portrait's face, features and skin, as the compositor would fill them.
  Fx face_fx() const {
    // Only describes the face and skin; the caller turns on the effects it wants to see.
    Fx fx;
    fx.face = {0.5f, 0.41f, static_cast<float>(portrait_.face_size.x), static_cast<float>(portrait_.face_size.y)};
    // Positions are shares of the picture. Multiplying by kH before dividing by kW keeps the sum
    // in float (kH / kW alone is integer 0): 0.045 * 180 / 320 is about 0.025, which puts the eyes
    // at x 0.475 and 0.525.
    fx.eyes = {0.5f - 0.045f * kH / kW, 0.395f, 0.5f + 0.045f * kH / kW, 0.395f};
    fx.gain_p[3] = 0.04f * kH / kW;
    fx.mouth = {0.5f, 0.475f, 0.07f * kH / kW, 0.02f};
    // The drawn skin: gamma Y'CbCr of its middle tone, and a spread.
    fx.skin = {0.78f, -0.06f, 0.07f, 0.03f};
    fx.step[0] = 2;
    return fx;
  }

  // Draws the portrait once with fx and returns its RGBA bytes. with_matte only decides whether
  // the texture is bound; fx.has_matte is separate and up to the caller. The checks are EXPECT
  // because gtest's ASSERT macros need a function returning void.
  std::vector<std::uint8_t> run(const Fx& fx, bool with_matte = false) {
    auto out = gpu::create_texture(*device_, "camera out", kW, kH, gpu::TextureFormat::Rgba8UnormSrgb,
                                   gpu::texture_usage::kCopySrc | gpu::texture_usage::kRenderAttachment |
                                       gpu::texture_usage::kTextureBinding);
    EXPECT_TRUE(out) << test::error_text(out);
    auto ring = gpu::ReadbackRing::create(*device_, "camera readback", kW, kH, gpu::TextureFormat::Rgba8UnormSrgb, 1);
    EXPECT_TRUE(ring) << test::error_text(ring);
    auto enc = device_->create_command_encoder("camera step");
    camera_fx::CameraStepInputs in;
    in.picture = picture_view_;
    if (with_matte) in.matte = matte_;
    auto st = step_.record(enc, fx, in, out->view);
    EXPECT_TRUE(st) << test::error_text(st);
    // The copy goes into the same encoder after the draw, so one submit runs both in order; the
    // slot can be read only after that submit.
    auto slot = ring->record(enc, out->texture);
    auto q = device_->queue();
    auto sub = q.submit(enc);
    EXPECT_TRUE(sub) << test::error_text(sub);
    std::vector<std::uint8_t> px(ring->frame_bytes());
    EXPECT_TRUE(ring->read(*slot, px));
    return px;
  }

  // Largest gap in any colour channel of any pixel; alpha, every fourth byte, is left out. {10,
  // 20, 30, 0} against {12, 20, 25, 255} gives 5. Bytes beyond the shorter buffer are not
  // compared.
  int largest_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const {
    int most = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (i % 4 != 3) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    }
    return most;
  }
  // One channel (0 red, 1 green, 2 blue) at a place given in shares of the picture, which must
  // stay below 1. The position is cut to a whole pixel: (0.5, 0.41) is x 160, y 73, so the pixel
  // starts at byte (73 * 320 + 160) * 4 = 94080.
  int at(const std::vector<std::uint8_t>& px, double fx, double fy, int c) const {
    const auto x = static_cast<std::size_t>(fx * kW), y = static_cast<std::size_t>(fy * kH);
    return px[(y * kW + x) * 4 + static_cast<std::size_t>(c)];
  }

  camera_fx::CameraStep step_;
  portrait::PlaceholderPortrait portrait_;
  gpu::Texture picture_;
  gpu::TextureView picture_view_, matte_;
};


// Equal size alone would miss two members that swapped places, so the offsets of several members
// are compared by name too.
TEST_F(CameraStepTest, TheProgramsBlockMatchesTheRecord) {
  gpu::RenderPipelineDesc d;
  d.label = "fx block";
  d.vertex_source = camera_fx::camera_fx_vertex_source();
  d.fragment_source = camera_fx::camera_fx_source();
  auto p = device_->create_render_pipeline(d);
  ASSERT_TRUE(p) << test::error_text(p);
  auto layout = p->uniform_block("Fx");
  ASSERT_TRUE(layout) << test::error_text(layout);
  EXPECT_EQ(layout->size, sizeof(Fx));
  std::map<std::string, std::uint32_t> offsets;
  for (const auto& m : layout->members) offsets[m.name] = m.offset;
  const std::pair<const char*, std::size_t> expected[] = {
      {"Fx.has_matte", offsetof(Fx, has_matte)}, {"Fx.face", offsetof(Fx, face)},
      {"Fx.gain_p", offsetof(Fx, gain_p)},       {"Fx.lut_max", offsetof(Fx, lut_max)},
      {"Fx.step", offsetof(Fx, step)},
  };
  for (const auto& [name, offset] : expected) {
    // Looked up first because operator[] would add a missing name with offset 0, which could pass
    // for a real member at the start of the block.
    ASSERT_TRUE(offsets.count(name)) << name;
    EXPECT_EQ(offsets[name], offset) << name;
  }
}

TEST_F(CameraStepTest, NothingSetKeepsThePicture) {
  const auto plain = run(Fx{});
  EXPECT_LE(largest_difference(plain, portrait_.picture), 1);

  // Without a face the face work does nothing; without a matte the room is
  // not dimmed.
  Fx no_face;
  // Touch up and a usable skin tone are set, so the missing face is all that can hold the work
  // back.
  no_face.touch = {1, 1, 1, 0};
  no_face.skin = {0.7f, -0.05f, 0.06f, 0.03f};
  no_face.fx[3] = 1;
  EXPECT_LE(largest_difference(run(no_face), portrait_.picture), 1);
  // A skin spread of 0 turns the skin weights off.
  Fx no_spread = face_fx();
  no_spread.skin[3] = 0;
  no_spread.touch = {1, 1, 1, 0};
  // The tint would make any skin weight that is left show up as a colour change.
  no_spread.step[1] = 1;
  EXPECT_LE(largest_difference(run(no_spread), portrait_.picture), 1);

  // The counterpart: this setting needs neither face nor matte, and it shows that the comparison
  // does notice a change.
  Fx sharpen;
  sharpen.touch[3] = 1;
  EXPECT_GT(largest_difference(run(sharpen), portrait_.picture), 8);
}

TEST_F(CameraStepTest, FaceWorkStaysOnTheSkinAndTheKeyLightOnThePerson) {
  Fx shown = face_fx();
  shown.touch = {0.8f, 0.5f, 0.5f, 0};
  shown.step[1] = 1;  // tint what Touch up touches
  // Red minus blue measures the tint. The gap has to grow by more than 20 over the portrait's own,
  // so moving both channels equally does not count.
  const auto px = run(shown, true);
  // The cheek turns apricot; the wall and the shirt do not.
  EXPECT_GT(at(px, 0.47, 0.44, 0) - at(px, 0.47, 0.44, 2), at(portrait_.picture, 0.47, 0.44, 0) - at(portrait_.picture, 0.47, 0.44, 2) + 20);
  EXPECT_LE(std::abs(at(px, 0.9, 0.2, 1) - at(portrait_.picture, 0.9, 0.2, 1)), 1);
  EXPECT_LE(std::abs(at(px, 0.5, 0.9, 1) - at(portrait_.picture, 0.5, 0.9, 1)), 1);

  // A key light next to the face: with a matte the wall stays as it was,
  // without one it is lit too.
  Fx key;
  key.key = {0.6f, 0.3f, 0.5f, 1};
  // Set for both runs, so the wall differs only by whether the matte texture was bound.
  key.has_matte = 1;
  const auto with_matte = run(key, true);
  const auto without = run(key, false);
  EXPECT_LE(std::abs(at(with_matte, 0.7, 0.3, 1) - at(portrait_.picture, 0.7, 0.3, 1)), 1);
  EXPECT_GT(at(without, 0.7, 0.3, 1), at(portrait_.picture, 0.7, 0.3, 1) + 10);
  // Without this check, a key light that did nothing would also leave the wall unchanged.
  EXPECT_GT(at(with_matte, 0.55, 0.4, 1), at(portrait_.picture, 0.55, 0.4, 1) + 5);

  // Dimming the room darkens the wall and leaves the face.
  Fx dim;
  dim.has_matte = 1;
  dim.fx[3] = 1;
  const auto dimmed = run(dim, true);
  EXPECT_LT(at(dimmed, 0.9, 0.3, 1), at(portrait_.picture, 0.9, 0.3, 1) - 30);
  EXPECT_LE(std::abs(at(dimmed, 0.5, 0.41, 1) - at(portrait_.picture, 0.5, 0.41, 1)), 1);

  // Optional picture for viewing, with several effects combined; nothing is checked on it. P6
  // holds three bytes per pixel, so alpha is skipped.
  if (const char* out = std::getenv("PALVORO_TEST_PICTURES")) {
    Fx look = face_fx();
    look.touch = {0.6f, 0.3f, 0.3f, 0.2f};
    look.key = {0.35f, 0.3f, 0.6f, 0.45f};
    look.has_matte = 1;
    look.fx = {0.3f, 0, 0.4f, 0.5f};
    look.tone = {0.1f, 0, 0.08f, 0.05f};
    const auto pic = run(look, true);
    std::ofstream f(std::string(out) + "/camera_step.ppm", std::ios::binary);
    f << "P6\n" << kW << " " << kH << "\n255\n";
    for (std::size_t i = 0; i < pic.size(); i += 4) f.write(reinterpret_cast<const char*>(&pic[i]), 3);
  }
}

// The look pass is compiled with only the effects in use: each effect must
// still change the picture on its own, measured against the same settings
// without it.
TEST_F(CameraStepTest, EachEffectChangesThePictureOnItsOwn) {
  if (!ready()) return;
  // A colour table that turns every colour round (1 − c).
  Lut invert;
  // Two entries per axis are just the cube's eight corners, red running fastest: the second entry,
  // for r = 1, g = 0, b = 0, is {0, 1, 1}.
  invert.size = 2;
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) invert.entries.push_back({float(1 - r), float(1 - g), float(1 - b)});
  auto table = lut::create_texture(*device_, invert);
  ASSERT_TRUE(table) << test::error_text(table);

  struct Case {
    const char* name;
    void (*set)(Fx&);
    int least;  // the smallest largest-difference that shows the effect
  };
  // Shared starting point of both renders, so the raised gains themselves cancel out of the
  // comparison.
  const Fx bright = [] {
    Fx f;
    f.gain_p = f.gain_r = {2.5f, 2.5f, 2.5f, 0};
    return f;
  }();
  // Each limit lies above the difference of 1 that the tests above allow for rounding; the
  // clean-up's is lowest, the inverting table's by far the highest.
  for (const Case& c : {Case{"clean-up", [](Fx& f) { f.fx[0] = 1; }, 2},
                        Case{"highlight shoulder", [](Fx& f) { f.fx[1] = 1; }, 10},
                        Case{"shadows", [](Fx& f) { f.tone[0] = -1; }, 10},
                        Case{"highlights", [](Fx& f) { f.tone[1] = -1; }, 10},
                        Case{"glow", [](Fx& f) { f.fx[2] = 1; }, 10},
                        Case{"colour look", [](Fx& f) { f.lut_min = {0, 0, 0, 1}, f.lut_max = {1, 1, 1, 2}; }, 100}}) {
    // A copy of the base with one effect added, so any difference belongs to that effect.
    Fx with = bright;
    c.set(with);
    camera_fx::CameraStepInputs in;
    in.picture = picture_view_;
    // Bound in both renders; the colour look is switched on through lut_min and lut_max alone.
    in.grade = table->view;
    // Same sequence as run(), but with the colour table among the inputs and no matte.
    auto run_with = [&](const Fx& fx) {
      auto out = gpu::create_texture(*device_, "camera out", kW, kH, gpu::TextureFormat::Rgba8UnormSrgb,
                                     gpu::texture_usage::kCopySrc | gpu::texture_usage::kRenderAttachment |
                                         gpu::texture_usage::kTextureBinding);
      EXPECT_TRUE(out);
      auto ring = gpu::ReadbackRing::create(*device_, "camera readback", kW, kH, gpu::TextureFormat::Rgba8UnormSrgb, 1);
      EXPECT_TRUE(ring);
      auto enc = device_->create_command_encoder("camera step");
      EXPECT_TRUE(step_.record(enc, fx, in, out->view));
      auto slot = ring->record(enc, out->texture);
      EXPECT_TRUE(device_->queue().submit(enc));
      std::vector<std::uint8_t> px(ring->frame_bytes());
      EXPECT_TRUE(ring->read(*slot, px));
      return px;
    };
    EXPECT_GE(largest_difference(run_with(bright), run_with(with)), c.least) << c.name;
  }
}

}  // namespace
}  // namespace palvoro
