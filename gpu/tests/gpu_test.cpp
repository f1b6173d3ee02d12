#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "base/src/half.h"
#include "base/testing/testing.h"
#include "gpu/src/command_timing.h"
#include "gpu/src/gpu.h"
#include "gpu/src/readback.h"
#include "gpu/tests/draw_gradient.h"

namespace palvoro::gpu {
namespace {

using test::for_each_case;

// ---- pure rules ------------------------------------------------------------

TEST(GpuRules, PaddedRowsAndMipCounts) {
  struct Row {
    const char* name;
    std::uint32_t width, texel, padded;
  };
  const Row rows[] = {{"1920", 1920, 4, 7680}, {"1366", 1366, 4, 5632}, {"1", 1, 4, 256},
                      {"64", 64, 4, 256},     {"65", 65, 4, 512},      {"half floats", 33, 8, 512}};
  for_each_case(rows, [](const Row& r) { EXPECT_EQ(padded_row_bytes(r.width, r.texel), r.padded); });
  EXPECT_EQ(mip_level_count(0, 0, 16), 1u);
  EXPECT_EQ(mip_level_count(1920, 1080, 16), 11u);
  EXPECT_EQ(mip_level_count(1920, 1080, 6), 6u);
  EXPECT_EQ(mip_level_count(1, 4096, 1), 1u);
  EXPECT_EQ(mip_level_count(0, 2, 16), 2u);
}

// ---- on the device -------------------------------------------------------------

class GpuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto d = Device::request();
    if (d) {
      device_ = new Device(std::move(*d));
    } else {
      skip_reason_ = new std::string(d.error().to_string());
    }
  }
  static void TearDownTestSuite() {
    delete device_;
    device_ = nullptr;
    delete skip_reason_;
    skip_reason_ = nullptr;
  }
  void SetUp() override {
    if (!device_) GTEST_SKIP() << "EGL cannot start on this machine: " << *skip_reason_;
    ASSERT_TRUE(device_->make_current());
  }
  const Device& dev() { return *device_; }

  Texture texture(std::uint32_t w, std::uint32_t h, TextureFormat f, std::uint32_t levels = 1, bool srgb_view = false) {
    TextureDesc d;
    d.label = "test";
    d.width = w;
    d.height = h;
    d.format = f;
    d.mip_levels = levels;
    d.srgb_view = srgb_view;
    d.usage = texture_usage::kCopySrc | texture_usage::kCopyDst | texture_usage::kTextureBinding |
              texture_usage::kRenderAttachment;
    auto t = dev().create_texture(d);
    EXPECT_TRUE(t) << test::error_text(t);
    return t ? *t : Texture();
  }

  std::vector<std::uint8_t> read_back(const Texture& t) {
    auto ring = ReadbackRing::create(dev(), "readback", t.width(), t.height(), t.format(), 1);
    EXPECT_TRUE(ring);
    auto enc = dev().create_command_encoder("read");
    auto slot = ring->record(enc, t);
    EXPECT_TRUE(slot);
    auto q = dev().queue();
    EXPECT_TRUE(q.submit(enc));
    std::vector<std::uint8_t> out(ring->frame_bytes());
    auto r = ring->read(*slot, out);
    EXPECT_TRUE(r) << test::error_text(r);
    return out;
  }

  RenderPipeline pipeline(const std::string& fragment, TextureFormat target, Blend blend = Blend::None,
                          std::vector<std::string> defines = {}) {
    RenderPipelineDesc d;
    d.label = "test";
    d.vertex_source = kWholeTargetVertex;
    d.fragment_source = fragment;
    d.target = target;
    d.blend = blend;
    d.defines = std::move(defines);
    auto p = dev().create_render_pipeline(d);
    EXPECT_TRUE(p) << test::error_text(p);
    return p ? *p : RenderPipeline();
  }

  static Device* device_;
  static std::string* skip_reason_;
};

Device* GpuTest::device_ = nullptr;
std::string* GpuTest::skip_reason_ = nullptr;

TEST_F(GpuTest, ListsOneCpuAdapterOnOpenGl) {
  auto adapters = enumerate_adapters(BackendSet{false, false, true});
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].backend, Backend::OpenGL);
  EXPECT_EQ(adapters[0].type, DeviceType::Cpu) << adapters[0].name;
  EXPECT_TRUE(enumerate_adapters(BackendSet{true, true, false}).empty());
  EXPECT_TRUE(choose_backends().opengl);
  EXPECT_GE(dev().max_texture_side(), 4096u);
}

// A device on each drawing screen, each on a thread of its own and all at
// once, draws the same picture; a screen number past the count wraps round.
TEST_F(GpuTest, DevicesOnEachDrawingScreenDrawTheSamePictureAtOnce) {
  const unsigned screens = drawing_screens();
  // llvmpipe's software device gives the surfaceless screen a second one.
  EXPECT_EQ(screens, dev().adapter().type == DeviceType::Cpu ? 2u : 1u);
  auto draw_on = [](unsigned screen) {
    DeviceOptions options{"screen test"};
    options.screen = screen;
    return draw_test_gradient(options);
  };
  std::vector<Result<std::vector<std::uint8_t>>> drawn(screens + 1, fail("not drawn"));
  {
    std::vector<std::thread> threads;
    for (unsigned s = 0; s <= screens; ++s) threads.emplace_back([&, s] { drawn[s] = draw_on(s); });
    for (auto& t : threads) t.join();
  }
  ASSERT_TRUE(dev().make_current());
  for (unsigned s = 0; s <= screens; ++s) {
    ASSERT_TRUE(drawn[s]) << "screen " << s << ": " << test::error_text(drawn[s]);
    EXPECT_EQ(*drawn[s], *drawn[0]) << "screen " << s;
  }
  EXPECT_NE((*drawn[0])[4 * 95], (*drawn[0])[0]);  // a gradient, not a blank
}

TEST_F(GpuTest, BgraUploadsAndReadsBackUnchangedTopRowFirst) {
  // 70 texels wide, so the readback rows are padded (280 of 512 bytes).
  const std::uint32_t w = 70, h = 5;
  std::vector<std::uint8_t> px(w * h * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7 + i / 280);
  for (auto f : {TextureFormat::Bgra8UnormSrgb, TextureFormat::Rgba8Unorm}) {
    Texture t = texture(w, h, f);
    TextureCopy dst;
    dst.texture = t;
    auto q = dev().queue();
    ASSERT_TRUE(q.write_texture(dst, px, w * 4, w, h));
    EXPECT_EQ(read_back(t), px) << format_name(f);
  }
}

TEST_F(GpuTest, BgraStoresBlueAndRedSwapped) {
  // Sampled through a shader, a BGRA upload of blue=255 shows as blue.
  Texture src = texture(4, 4, TextureFormat::Bgra8UnormSrgb);
  std::vector<std::uint8_t> px(4 * 4 * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = 255;  // blue
    px[i + 3] = 255;
  }
  TextureCopy dst;
  dst.texture = src;
  auto q = dev().queue();
  ASSERT_TRUE(q.write_texture(dst, px, 16, 4, 4));
  Texture out = texture(4, 4, TextureFormat::Rgba8Unorm);
  auto p = pipeline(R"(
    layout(binding = 1) uniform sampler2D tex;
    out vec4 color;
    void main() { color = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); })",
                    TextureFormat::Rgba8Unorm);
  SamplerDesc sd;
  sd.mag = FilterMode::Nearest;
  sd.min = FilterMode::Nearest;
  auto group = dev().create_bind_group("g", {{1, src.default_view()}, {2, dev().create_sampler(sd)}});
  auto enc = dev().create_command_encoder("draw");
  ColorAttachment a;
  a.view = out.default_view();
  auto pass = enc.begin_render_pass("draw", a);
  pass.set_pipeline(p);
  pass.set_bind_group(group);
  pass.draw(3);
  ASSERT_TRUE(q.submit(enc));
  auto bytes = read_back(out);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 255);
}

// The driver keeps what its last draw read and drew into until a later draw
// replaces it, deleted or not; a device at rest gives it back once made to.
// Measured where the driver's textures live on the processor's heap.
TEST_F(GpuTest, TexturesOfTheLastDrawAreGivenBackOnceReleased) {
  if (dev().adapter().type != DeviceType::Cpu) GTEST_SKIP() << "textures live on the graphics card here";
  auto heap = [] {
    const struct mallinfo2 m = ::mallinfo2();
    return double(m.uordblks + m.hblkhd);
  };
  constexpr double kMiB = 1024.0 * 1024.0;
  // The release's own program is made first: linked between the two
  // measures, the driver's compiler would hold some mebibytes of its own
  // there whenever it is not kept from an earlier run.
  ASSERT_TRUE(release_last_draw(dev()));
  const double before = heap();
  {
    Texture read = texture(2048, 2048, TextureFormat::Rgba8Unorm);  // 16 MiB
    Texture drawn = texture(1024, 1024, TextureFormat::Rgba8Unorm);  // 4 MiB
    auto p = pipeline(R"(
      layout(binding = 1) uniform sampler2D tex;
      out vec4 color;
      void main() { color = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); })",
                      TextureFormat::Rgba8Unorm);
    auto group = dev().create_bind_group("g", {{1, read.default_view()}, {2, dev().create_sampler({})}});
    auto enc = dev().create_command_encoder("draw");
    ColorAttachment a;
    a.view = drawn.default_view();
    auto pass = enc.begin_render_pass("draw", a);
    pass.set_pipeline(p);
    pass.set_bind_group(group);
    pass.draw(3);
    ASSERT_TRUE(dev().queue().submit(enc));
    ASSERT_TRUE(dev().wait_idle());
  }
  const double held = heap() - before;
  ASSERT_TRUE(release_last_draw(dev()));
  EXPECT_GT(held, 16 * kMiB) << "both textures are still the driver's after they were deleted";
  const double left = heap() - before;
  // Less the draw's program's own few mebibytes.
  EXPECT_GT(held - left, 18 * kMiB) << "what the last draw read and drew into is given back: " << held / kMiB
                                    << " MiB held, " << left / kMiB << " MiB left";
  // Asked again, with nothing held, it costs no link.
  const std::uint64_t linked = programs_linked();
  ASSERT_TRUE(release_last_draw(dev()));
  EXPECT_EQ(programs_linked(), linked);
}

TEST_F(GpuTest, FragmentPositionsRunTopDownAndUniformsAreStd140) {
  // A uniform block with a vec2, a float and a vec4 array at std140 offsets.
  struct alignas(16) Block {
    float split[2];  // offset 0
    float scale;     // offset 8
    float pad;
    float colors[2][4];  // offset 16, stride 16
  };
  static_assert(sizeof(Block) == 48);
  Block b{{0, 2.5f}, 1.0f, 0, {{1, 0, 0, 1}, {0, 0, 1, 1}}};
  auto buf = dev().create_buffer("block", sizeof(Block), buffer_usage::kUniform | buffer_usage::kCopyDst);
  ASSERT_TRUE(buf);
  auto q = dev().queue();
  ASSERT_TRUE(q.write_buffer(*buf, 0, {reinterpret_cast<const std::uint8_t*>(&b), sizeof b}));
  auto p = pipeline(R"(
    layout(std140, binding = 0) uniform Block { vec2 split; float scale; vec4 colors[2]; } u;
    out vec4 color;
    void main() { color = (gl_FragCoord.y < u.split.y ? u.colors[0] : u.colors[1]) * u.scale; })",
                    TextureFormat::Rgba8Unorm);
  Texture out = texture(8, 6, TextureFormat::Rgba8Unorm);
  auto enc = dev().create_command_encoder("draw");
  ColorAttachment a;
  a.view = out.default_view();
  auto pass = enc.begin_render_pass("draw", a);
  pass.set_pipeline(p);
  pass.set_bind_group(dev().create_bind_group("g", {{0, BufferBinding{*buf, 0, 0}}}));
  pass.draw(3);
  ASSERT_TRUE(q.submit(enc));
  auto px = read_back(out);
  // Rows 0 and 1 (the top) are red, the rest blue.
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[8 * 4 * 1 + 0], 255);
  EXPECT_EQ(px[8 * 4 * 2 + 0], 0);
  EXPECT_EQ(px[8 * 4 * 2 + 2], 255);
  EXPECT_EQ(px[8 * 4 * 5 + 2], 255);
}

TEST_F(GpuTest, EncoderDroppedUnsubmittedRunsNothing) {
  Texture out = texture(4, 4, TextureFormat::Rgba8Unorm);
  {
    auto enc = dev().create_command_encoder("dropped");
    ColorAttachment a;
    a.view = out.default_view();
    a.clear = {1, 1, 1, 1};
    enc.begin_render_pass("clear", a);
    EXPECT_EQ(enc.recorded(), 1u);
  }
  auto px = read_back(out);
  EXPECT_EQ(px, std::vector<std::uint8_t>(px.size(), 0)) << "render targets start transparent black";

  auto enc = dev().create_command_encoder("kept");
  ColorAttachment a;
  a.view = out.default_view();
  a.clear = {1, 0, 0, 1};
  enc.begin_render_pass("clear", a);
  auto q = dev().queue();
  ASSERT_TRUE(q.submit(enc));
  EXPECT_EQ(read_back(out)[0], 255);
  EXPECT_EQ(enc.recorded(), 0u);
}

TEST_F(GpuTest, BlendsAndClearsOnSrgbTargets) {
  struct Row {
    const char* name;
    Blend blend;
    std::array<float, 4> clear;
    std::array<float, 4> constant;
    std::uint8_t expect;  // red of the result, Rgba8Unorm
  };
  // The shader writes (1, 1, 1, 0.5).
  const Row rows[] = {
      {"none", Blend::None, {0, 0, 0, 0}, {0, 0, 0, 0}, 255},
      {"constant quarter", Blend::Constant, {0, 0, 0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, 64},
      {"constant over white", Blend::Constant, {1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f}, 255},
      {"premultiplied over black", Blend::PremultipliedOver, {0, 0, 0, 1}, {}, 255},
      {"alpha over black", Blend::AlphaOver, {0, 0, 0, 1}, {}, 128},
  };
  for_each_case(rows, [&](const Row& r) {
    Texture out = texture(4, 4, TextureFormat::Rgba8Unorm);
    auto p = pipeline("out vec4 color; void main() { color = vec4(1.0, 1.0, 1.0, 0.5); }", TextureFormat::Rgba8Unorm,
                      r.blend);
    auto enc = dev().create_command_encoder("blend");
    ColorAttachment a;
    a.view = out.default_view();
    a.clear = r.clear;
    auto pass = enc.begin_render_pass("blend", a);
    pass.set_pipeline(p);
    pass.set_blend_constant(r.constant);
    pass.draw(3);
    auto q = dev().queue();
    ASSERT_TRUE(q.submit(enc));
    EXPECT_NEAR(read_back(out)[0], r.expect, 1);
  });

  // An sRGB view of an Rgba8Unorm texture encodes on store: linear 0.5 is 188.
  Texture out = texture(4, 4, TextureFormat::Rgba8Unorm, 1, true);
  ViewDesc vd;
  vd.srgb = true;
  auto view = out.create_view(vd);
  ASSERT_TRUE(view);
  auto enc = dev().create_command_encoder("srgb");
  ColorAttachment a;
  a.view = *view;
  a.clear = {0.5f, 0.5f, 0.5f, 1};
  enc.begin_render_pass("srgb", a);
  auto q = dev().queue();
  ASSERT_TRUE(q.submit(enc));
  EXPECT_NEAR(read_back(out)[0], 188, 1);
}

// The byte twin of an sRGB texture stores what it is given without encoding
// (blends included); the texture itself reads those bytes as light, and a
// copy to an sRGB target of the stage's format keeps them byte for byte.
TEST_F(GpuTest, AnSrgbTexturesByteViewStoresBytesAsTheyAre) {
  TextureDesc d;
  d.label = "byte twin";
  d.width = 4;
  d.height = 4;
  d.format = TextureFormat::Rgba8UnormSrgb;
  d.usage = texture_usage::kCopySrc | texture_usage::kTextureBinding | texture_usage::kRenderAttachment;
  d.byte_view = true;
  auto t = dev().create_texture(d);
  ASSERT_TRUE(t) << test::error_text(t);
  ViewDesc vd;
  vd.bytes = true;
  auto bytes = t->create_view(vd);
  ASSERT_TRUE(bytes) << test::error_text(bytes);
  EXPECT_EQ(bytes->format(), TextureFormat::Rgba8Unorm);
  EXPECT_EQ(t->default_view().format(), TextureFormat::Rgba8UnormSrgb);

  // Cleared to (0.5, 0.25, 0.75), then white at a quarter blended over the
  // green and blue halves of the picture's right side.
  auto enc = dev().create_command_encoder("bytes");
  {
    ColorAttachment a;
    a.view = *bytes;
    a.clear = {0.5f, 0.25f, 0.75f, 1};
    auto pass = enc.begin_render_pass("bytes", a);
    pass.set_pipeline(pipeline("out vec4 color; void main() { color = vec4(1.0, 1.0, 1.0, 0.5); }",
                               TextureFormat::Rgba8Unorm, Blend::Constant));
    pass.set_blend_constant({0.25f, 0.25f, 0.25f, 0.25f});
    pass.set_scissor_rect(2, 0, 2, 4);
    pass.draw(3);
  }
  Texture stage = texture(4, 4, TextureFormat::Bgra8UnormSrgb);
  TextureCopy from, to;
  from.texture = *t;
  to.texture = stage;
  enc.copy_texture_to_texture(from, to, 4, 4);
  // Read as light: 128 is 0.216 of full light, 55 as a byte.
  Texture light = texture(4, 4, TextureFormat::Rgba8Unorm);
  {
    ColorAttachment a;
    a.view = light.default_view();
    auto pass = enc.begin_render_pass("light", a);
    pass.set_pipeline(pipeline(R"(
    layout(binding = 1) uniform sampler2D tex;
    out vec4 color;
    void main() { color = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); })",
                               TextureFormat::Rgba8Unorm));
    SamplerDesc sd;
    sd.mag = FilterMode::Nearest;
    sd.min = FilterMode::Nearest;
    pass.set_bind_group(dev().create_bind_group("g", {{1, t->default_view()}, {2, dev().create_sampler(sd)}}));
    pass.draw(3);
  }
  auto q = dev().queue();
  ASSERT_TRUE(q.submit(enc));
  const std::vector<std::uint8_t> shown = read_back(stage);  // blue, green, red, alpha
  ASSERT_EQ(shown.size(), 4u * 4 * 4);
  // The bytes 128, 64, 191 a quarter of the way to white as bytes, not as
  // light: 160, 112, 207.
  const std::uint8_t left[4] = {191, 64, 128, 255}, right[3] = {207, 112, 160};
  for (std::uint32_t x : {0u, 1u, 2u, 3u}) {
    for (int c = 0; c < (x < 2 ? 4 : 3); ++c)
      EXPECT_NEAR(shown[x * 4 + c], (x < 2 ? left[c] : right[c]), 1) << x << " " << c;
  }
  EXPECT_NEAR(read_back(light)[0], 55, 1);

  // Only an sRGB texture made with it has a byte twin.
  TextureDesc plain = d;
  plain.format = TextureFormat::Rgba8Unorm;
  EXPECT_FALSE(dev().create_texture(plain));
  plain = d;
  plain.byte_view = false;
  auto without = dev().create_texture(plain);
  ASSERT_TRUE(without) << test::error_text(without);
  EXPECT_FALSE(without->create_view(vd));
}

TEST_F(GpuTest, PerMipViewsAreDrawnAndSampledApart) {
  auto mip = create_mip_texture(dev(), "mips", 16, 8, TextureFormat::Rgba16Float, 16);
  ASSERT_TRUE(mip) << test::error_text(mip);
  ASSERT_EQ(mip->levels, 5u);
  ASSERT_EQ(mip->level_views.size(), 5u);
  EXPECT_EQ(mip->level_views[3].width(), 2u);
  EXPECT_EQ(mip->level_views[3].height(), 1u);
  auto enc = dev().create_command_encoder("levels");
  for (std::uint32_t l = 0; l < mip->levels; ++l) {
    ColorAttachment a;
    a.view = mip->level_views[l];
    a.clear = {float(l) * 0.25f, 0, 0, 1};
    enc.begin_render_pass("level", a);
  }
  auto q = dev().queue();
  ASSERT_TRUE(q.submit(enc));
  // Level 2 read back through a half-float copy holds 0.5.
  auto buf = dev().create_buffer("rb", 256 * 2, buffer_usage::kMapRead | buffer_usage::kCopyDst);
  ASSERT_TRUE(buf);
  auto enc2 = dev().create_command_encoder("copy");
  TextureCopy src;
  src.texture = mip->base.texture;
  src.level = 2;
  BufferCopy dst;
  dst.buffer = *buf;
  dst.bytes_per_row = 256;
  enc2.copy_texture_to_buffer(src, dst, 4, 2);
  ASSERT_TRUE(q.submit(enc2));
  std::vector<std::uint8_t> bytes(2 * 32);
  ASSERT_TRUE(dev().read_rows(*buf, 256, 32, 2, bytes));
  std::uint16_t red;
  std::memcpy(&red, &bytes[32 + 8], 2);  // second row, second texel
  EXPECT_EQ(half::to_f32(red), 0.5f);

  // Sampling a single-level view reads that level only.
  Texture out = texture(1, 1, TextureFormat::Rgba16Float);
  auto p = pipeline(R"(
    layout(binding = 1) uniform sampler2D tex;
    out vec4 color;
    void main() { color = textureLod(tex, vec2(0.5), 0.0); })",
                    TextureFormat::Rgba16Float);
  SamplerDesc sd;
  auto enc3 = dev().create_command_encoder("sample");
  ColorAttachment a;
  a.view = out.default_view();
  auto pass = enc3.begin_render_pass("sample", a);
  pass.set_pipeline(p);
  pass.set_bind_group(dev().create_bind_group("g", {{1, mip->level_views[4]}, {3, dev().create_sampler(sd)}}));
  pass.draw(3);
  ASSERT_TRUE(q.submit(enc3));
  auto px = read_back(out);
  std::memcpy(&red, px.data(), 2);
  EXPECT_EQ(half::to_f32(red), 1.0f);
}

TEST_F(GpuTest, ReadbackRingKeepsFramesApart) {
  auto ring = ReadbackRing::create(dev(), "ring", 3, 2, TextureFormat::Bgra8UnormSrgb, 2);
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->padded_row(), 256u);
  EXPECT_EQ(ring->frame_bytes(), 24u);
  Texture t = texture(3, 2, TextureFormat::Bgra8UnormSrgb);
  auto q = dev().queue();
  std::size_t slots[2];
  for (int frame = 0; frame < 2; ++frame) {
    auto enc = dev().create_command_encoder("frame");
    ColorAttachment a;
    a.view = t.default_view();
    a.clear = {0, 0, frame ? 1.f : 0.f, 1};
    enc.begin_render_pass("clear", a);
    auto s = ring->record(enc, t);
    ASSERT_TRUE(s);
    slots[frame] = *s;
    ASSERT_TRUE(q.submit(enc));
  }
  EXPECT_NE(slots[0], slots[1]);
  std::vector<std::uint8_t> f0(24), f1(24);
  ASSERT_TRUE(ring->read(slots[0], f0));
  ASSERT_TRUE(ring->read(slots[1], f1));
  EXPECT_EQ(f0[0], 0);    // blue first
  EXPECT_EQ(f1[0], 255);
  EXPECT_EQ(f1[2], 0);    // red third
  Texture other = texture(4, 2, TextureFormat::Bgra8UnormSrgb);
  auto enc = dev().create_command_encoder("wrong");
  EXPECT_FALSE(ring->record(enc, other));
}

// A texture read straight into memory gives the bytes a readback slot
// gives, rows top to bottom without padding, after the work submitted
// before it, for rows that are no multiple of 256 bytes; a buffer of the
// wrong size is refused.
TEST_F(GpuTest, ATextureReadStraightGivesTheReadbackSlotsBytes) {
  constexpr std::uint32_t w = 67, h = 5;
  Texture t = texture(w, h, TextureFormat::Bgra8UnormSrgb);
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 7 + i / 251);
  TextureCopy dst;
  dst.texture = t;
  auto q = dev().queue();
  ASSERT_TRUE(q.write_texture(dst, px, w * 4, w, h));
  // The last row written again afterwards.
  const std::vector<std::uint8_t> row(std::size_t(w) * 4, 0x5C);
  dst.y = h - 1;
  ASSERT_TRUE(q.write_texture(dst, row, w * 4, w, 1));
  std::copy(row.begin(), row.end(), px.end() - std::ptrdiff_t(row.size()));
  std::vector<std::uint8_t> straight(px.size(), 0xAB);
  ASSERT_TRUE(dev().read_texture(t, straight));
  EXPECT_TRUE(straight == px);
  EXPECT_TRUE(straight == read_back(t));
  std::vector<std::uint8_t> short_by_one(px.size() - 1);
  EXPECT_FALSE(dev().read_texture(t, short_by_one));
  EXPECT_FALSE(dev().read_texture(Texture(), straight));
}

TEST_F(GpuTest, RefusesWhatCannotBeMade) {
  TextureDesc d;
  d.label = "huge";
  d.width = dev().max_texture_side() + 1;
  d.height = 4;
  d.usage = texture_usage::kTextureBinding;
  EXPECT_EQ(test::error_text(dev().create_texture(d)),
            fmt::format("creating texture “huge”: {} × 4 is larger than the device allows ({} per side)", d.width,
                        dev().max_texture_side()));
  d.width = 0;
  EXPECT_EQ(test::error_text(dev().create_texture(d)), "creating texture “huge”: 0 × 4 has no texels");

  RenderPipelineDesc pd;
  pd.label = "broken";
  pd.vertex_source = "void main() { gl_Position = vec4(0); }";
  pd.fragment_source = "void main() { this is not glsl; }";
  auto p = dev().create_render_pipeline(pd);
  ASSERT_FALSE(p);
  EXPECT_NE(test::error_text(p).find("making pipeline “broken”: fragment stage"), std::string::npos);

  // A frame smaller than it claims is refused, not read past its end.
  Texture t = texture(8, 8, TextureFormat::Rgba8Unorm);
  std::vector<std::uint8_t> small(8 * 8 * 4 - 1);
  TextureCopy dst;
  dst.texture = t;
  auto q = dev().queue();
  EXPECT_EQ(test::error_text(q.write_texture(dst, small, 32, 8, 8)),
            "writing texture “test”: 255 bytes given, 256 needed");
  dst.x = 4;
  EXPECT_FALSE(q.write_texture(dst, std::vector<std::uint8_t>(256), 32, 8, 8));

  // A copy into a buffer that is too small fails at submit and runs nothing.
  auto buf = dev().create_buffer("small", 256, buffer_usage::kMapRead | buffer_usage::kCopyDst);
  ASSERT_TRUE(buf);
  auto enc = dev().create_command_encoder("copy");
  TextureCopy src;
  src.texture = t;
  BufferCopy bc;
  bc.buffer = *buf;
  bc.bytes_per_row = 256;
  enc.copy_texture_to_buffer(src, bc, 8, 8);
  EXPECT_NE(test::error_text(q.submit(enc)).find("buffer “small” of 256 bytes is too small"), std::string::npos);
  std::vector<std::uint8_t> out(512);
  EXPECT_FALSE(dev().read_rows(*buf, 256, 256, 2, out));
}

TEST_F(GpuTest, IntegerTexelsAreDrawnClearedAndReadWhole) {
  // Values no float format holds exactly, drawn from a uvec4 output, read
  // back, and read again by texelFetch while a filtering sampler is in the
  // bind group (which must not make the texture unreadable).
  const std::uint32_t w = 3, h = 2;
  Texture ints = texture(w, h, TextureFormat::Rgba32Uint);
  auto draw = pipeline(R"(
    layout(location = 0) out uvec4 texel;
    void main() {
      uvec2 p = uvec2(gl_FragCoord.xy);
      texel = uvec4(0xfedcba98u + p.x, 0x01234567u * (p.y + 1u), p.x * 3u + p.y, 0xffffffffu);
    })",
                       TextureFormat::Rgba32Uint);
  auto q = dev().queue();
  auto enc = dev().create_command_encoder("ints");
  ColorAttachment a;
  a.view = ints.default_view();
  a.clear = {7, 0, 0, 0};
  auto pass = enc.begin_render_pass("ints", a);
  pass.set_pipeline(draw);
  pass.draw(3);
  ASSERT_TRUE(q.submit(enc));
  auto bytes = read_back(ints);
  ASSERT_EQ(bytes.size(), std::size_t(w) * h * 16);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t t[4];
      std::memcpy(t, &bytes[(y * w + x) * 16], 16);
      EXPECT_EQ(t[0], 0xfedcba98u + x);
      EXPECT_EQ(t[1], 0x01234567u * (y + 1));
      EXPECT_EQ(t[2], x * 3 + y);
      EXPECT_EQ(t[3], 0xffffffffu);
    }
  }

  // A clear gives whole numbers; texelFetch reads them through a usampler.
  Texture cleared = texture(1, 1, TextureFormat::Rgba32Uint);
  auto enc2 = dev().create_command_encoder("clear");
  ColorAttachment c;
  c.view = cleared.default_view();
  c.clear = {5, 6, 70000, 1};
  enc2.begin_render_pass("clear", c);
  ASSERT_TRUE(q.submit(enc2));
  Texture out = texture(2, 1, TextureFormat::Rgba8Unorm);
  auto sample = pipeline(R"(
    layout(binding = 1) uniform usampler2D ints;
    layout(binding = 2) uniform usampler2D cleared;
    out vec4 color;
    void main() {
      uvec4 t = gl_FragCoord.x < 1.0 ? texelFetch(ints, ivec2(2, 1), 0) : texelFetch(cleared, ivec2(0), 0);
      color = vec4(float(t.x & 255u), float(t.y & 255u), float(t.z & 255u), float(t.w & 255u)) / 255.0;
    })",
                         TextureFormat::Rgba8Unorm);
  auto enc3 = dev().create_command_encoder("fetch");
  ColorAttachment o;
  o.view = out.default_view();
  auto p3 = enc3.begin_render_pass("fetch", o);
  p3.set_pipeline(sample);
  SamplerDesc sd;
  sd.mipmap = FilterMode::Linear;
  p3.set_bind_group(dev().create_bind_group(
      "g", {{1, ints.default_view()}, {2, cleared.default_view()}, {3, dev().create_sampler(sd)}}));
  p3.draw(3);
  ASSERT_TRUE(q.submit(enc3));
  auto px = read_back(out);
  const std::uint8_t expect[8] = {0x9a, 0xce, 7, 255, 5, 6, 70000 & 255, 1};
  EXPECT_EQ(std::vector<std::uint8_t>(px.begin(), px.end()), std::vector<std::uint8_t>(expect, expect + 8));
}

TEST_F(GpuTest, FullFloatTexelsKeepWhatHalfFloatsRound) {
  // Drawn with values a half float cannot hold (a third, 1e-5, 70000),
  // read back bit for bit, then tapped halfway between two texels by a
  // filtering sampler into another full-float target: the exact mean.
  Texture floats = texture(2, 1, TextureFormat::Rgba32Float);
  auto draw = pipeline(R"(
    out vec4 color;
    void main() { color = gl_FragCoord.x < 1.0 ? vec4(1.0 / 3.0, 1e-5, 70000.0, 1.0) : vec4(0.0, 1e-5, 0.0, 0.0); })",
                       TextureFormat::Rgba32Float);
  auto q = dev().queue();
  auto enc = dev().create_command_encoder("floats");
  ColorAttachment a;
  a.view = floats.default_view();
  auto pass = enc.begin_render_pass("floats", a);
  pass.set_pipeline(draw);
  pass.draw(3);
  ASSERT_TRUE(q.submit(enc));
  auto bytes = read_back(floats);
  ASSERT_EQ(bytes.size(), std::size_t(2) * 16);
  float t[8];
  std::memcpy(t, bytes.data(), sizeof t);
  EXPECT_EQ(t[0], 1.0f / 3.0f);
  EXPECT_EQ(t[1], 1e-5f);
  EXPECT_EQ(t[2], 70000.0f);
  EXPECT_EQ(t[4], 0.0f);

  Texture out = texture(1, 1, TextureFormat::Rgba32Float);
  auto tap = pipeline(R"(
    layout(binding = 1) uniform sampler2D floats;
    out vec4 color;
    void main() { color = textureLod(floats, vec2(0.5, 0.5), 0.0); })",
                      TextureFormat::Rgba32Float);
  auto enc2 = dev().create_command_encoder("tap");
  ColorAttachment o;
  o.view = out.default_view();
  auto p2 = enc2.begin_render_pass("tap", o);
  p2.set_pipeline(tap);
  p2.set_bind_group(dev().create_bind_group("g", {{1, floats.default_view()}, {2, dev().create_sampler(SamplerDesc{})}}));
  p2.draw(3);
  ASSERT_TRUE(q.submit(enc2));
  auto mean = read_back(out);
  ASSERT_EQ(mean.size(), std::size_t(16));
  std::memcpy(t, mean.data(), 16);
  EXPECT_NEAR(t[0], 1.0f / 6.0f, 1e-6f);
  EXPECT_EQ(t[1], 1e-5f);
  EXPECT_NEAR(t[2], 35000.0f, 0.01f);
}

TEST_F(GpuTest, DefinesSelectProgramVariants) {
  const char* fs = R"(
    out vec4 color;
    void main() {
    #ifdef RED
      color = vec4(1, 0, 0, 1);
    #else
      color = vec4(0, 1, 0, 1);
    #endif
    })";
  for (bool red : {false, true}) {
    Texture out = texture(2, 2, TextureFormat::Rgba8Unorm);
    auto p = pipeline(fs, TextureFormat::Rgba8Unorm, Blend::None,
                      red ? std::vector<std::string>{"RED 1"} : std::vector<std::string>{});
    auto enc = dev().create_command_encoder("v");
    ColorAttachment a;
    a.view = out.default_view();
    auto pass = enc.begin_render_pass("v", a);
    pass.set_pipeline(p);
    pass.draw(3);
    auto q = dev().queue();
    ASSERT_TRUE(q.submit(enc));
    auto px = read_back(out);
    EXPECT_EQ(px[0], red ? 255 : 0);
    EXPECT_EQ(px[1], red ? 0 : 255);
  }
}

// A device links a description's program once: the same description asked
// for again (a later compositor on the same device) links nothing and
// draws after the first pipeline is gone; another define is a program of
// its own, and so is another target or blend where the driver cannot hand
// the linked stages on as a binary.
TEST_F(GpuTest, ADeviceLinksEachDescriptionOnce) {
  // A define of its own: no earlier run kept this program.
  const std::string salt =
      "SALT " + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff);
  const char* fs = R"(
    out vec4 color;
    void main() {
      int salt = SALT;
    #ifdef RED
      color = vec4(1, 0, 0, salt < 0 ? 0.5 : 1.0);
    #else
      color = vec4(0, 0, 1, salt < 0 ? 0.5 : 1.0);
    #endif
    })";
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  const std::uint64_t start = programs_linked();
  { (void)pipeline(fs, TextureFormat::Rgba8Unorm, Blend::None, {salt}); }
  EXPECT_EQ(programs_linked(), start + 1);
  RenderPipeline again = pipeline(fs, TextureFormat::Rgba8Unorm, Blend::None, {salt});
  EXPECT_EQ(programs_linked(), start + 1);
  (void)pipeline(fs, TextureFormat::Rgba8Unorm, Blend::None, {salt, "RED 1"});
  EXPECT_EQ(programs_linked(), start + 2);
  (void)pipeline(fs, TextureFormat::Rgba8UnormSrgb, Blend::None, {salt});
  (void)pipeline(fs, TextureFormat::Rgba8Unorm, Blend::PremultipliedOver, {salt});
  EXPECT_EQ(programs_linked(), start + (formats > 0 ? 2 : 4));

  Texture out = texture(2, 2, TextureFormat::Rgba8Unorm);
  auto enc = dev().create_command_encoder("again");
  ColorAttachment a;
  a.view = out.default_view();
  auto pass = enc.begin_render_pass("again", a);
  pass.set_pipeline(again);
  pass.draw(3);
  auto q = dev().queue();
  ASSERT_TRUE(q.submit(enc));
  auto px = read_back(out);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[2], 255);
}

// Devices drawing the same frames with a shared set of states draw each
// state once between them: the first to come to a draw in a state draws it,
// the other leaves it out but counts it as drawn; a device not sharing
// draws everything.
TEST_F(GpuTest, DevicesSharingStatesDrawEachStateOnce) {
  auto other = Device::request(DeviceOptions{"sharing"});
  ASSERT_TRUE(other) << test::error_text(other);
  const char* red = "out vec4 color; void main() { color = vec4(1, 0, 0, 1); }";
  const char* green = "out vec4 color; void main() { color = vec4(0, 1, 0, 1); }";
  struct Drawer {
    const Device* device;
    RenderPipeline red, green;
  };
  auto drawer = [&](const Device& d) {
    EXPECT_TRUE(d.make_current());
    Drawer out{&d, {}, {}};
    for (auto [fs, into] : {std::pair{red, &out.red}, std::pair{green, &out.green}}) {
      RenderPipelineDesc pd;
      pd.label = "shared";
      pd.vertex_source = kWholeTargetVertex;
      pd.fragment_source = fs;
      pd.target = TextureFormat::Rgba8Unorm;
      auto made = d.create_render_pipeline(pd);
      EXPECT_TRUE(made) << test::error_text(made);
      if (made) *into = *made;
    }
    return out;
  };
  // Draws each pipeline given into a target of its own on `d`, sharing
  // `states` when given; the first red byte of each target, and whether the
  // encoder drew in a state new to the device.
  auto draw = [](const Drawer& d, std::vector<const RenderPipeline*> pipelines,
                 const SharedStates* states) -> std::pair<std::vector<int>, bool> {
    EXPECT_TRUE(d.device->make_current());
    std::vector<Texture> targets;
    auto enc = d.device->create_command_encoder("shared");
    if (states) enc.draw_shared(*states);
    for (const RenderPipeline* p : pipelines) {
      TextureDesc td;
      td.label = "shared";
      td.width = td.height = 2;
      td.format = TextureFormat::Rgba8Unorm;
      td.usage = texture_usage::kCopySrc | texture_usage::kRenderAttachment;
      auto t = d.device->create_texture(td);
      EXPECT_TRUE(t);
      if (!t) return {};
      targets.push_back(*t);
      ColorAttachment a;
      a.view = t->default_view();
      a.clear = {0, 0, 0, 1};
      auto pass = enc.begin_render_pass("shared", a);
      pass.set_pipeline(*p);
      pass.draw(3);
    }
    const bool fresh = enc.draws_new_states();
    EXPECT_TRUE(d.device->queue().submit(enc));
    std::vector<int> seen;
    for (const Texture& t : targets) {
      auto ring = ReadbackRing::create(*d.device, "shared", 2, 2, TextureFormat::Rgba8Unorm, 1);
      EXPECT_TRUE(ring);
      if (!ring) return {};
      auto read = d.device->create_command_encoder("read");
      auto slot = ring->record(read, t);
      EXPECT_TRUE(slot && d.device->queue().submit(read));
      std::vector<std::uint8_t> px(ring->frame_bytes());
      EXPECT_TRUE(ring->read(*slot, px));
      seen.push_back(px[0] + px[1]);  // red or green: 255; left out: 0
    }
    return {seen, fresh};
  };
  const Drawer a = drawer(dev()), b = drawer(*other);
  const SharedStates states;
  // The first device takes red; the other leaves red out and takes green.
  EXPECT_EQ(draw(a, {&a.red}, &states).first, (std::vector<int>{255}));
  auto [by_b, fresh_b] = draw(b, {&b.red, &b.green}, &states);
  EXPECT_EQ(by_b, (std::vector<int>{0, 255}));
  EXPECT_TRUE(fresh_b);
  // Red counts as drawn on the other device: no state is new to it there.
  EXPECT_FALSE(draw(b, {&b.red}, &states).second);
  // Each keeps drawing the states it took, and leaves the other's out.
  EXPECT_EQ(draw(a, {&a.green, &a.red}, &states).first, (std::vector<int>{0, 255}));
  // Not sharing, a device draws every state.
  EXPECT_EQ(draw(b, {&b.red, &b.green}, nullptr).first, (std::vector<int>{255, 255}));
  ASSERT_TRUE(other->make_current());
  other->let_go();
  ASSERT_TRUE(dev().make_current());
}

// The measuring mode files each command under its pass, target and program
// with the area it covers, and only while it is on.
TEST_F(GpuTest, TheMeasuringModeFilesEachCommandUnderItsNameAndArea) {
  const Texture target = [&] {
    TextureDesc d;
    d.label = "measured";
    d.width = 64;
    d.height = 32;
    d.format = TextureFormat::Rgba8Unorm;
    d.usage = texture_usage::kCopySrc | texture_usage::kCopyDst | texture_usage::kTextureBinding |
              texture_usage::kRenderAttachment;
    auto t = dev().create_texture(d);
    EXPECT_TRUE(t) << test::error_text(t);
    return t ? *t : Texture();
  }();
  RenderPipeline p = pipeline("out vec4 c; void main() { c = vec4(0.5, 0.25, 1.0, 1.0); }", TextureFormat::Rgba8Unorm);
  auto draw_and_read = [&] {
    auto enc = dev().create_command_encoder("frame");
    ColorAttachment a;
    a.view = target.default_view();
    a.load = LoadOp::Clear;
    auto pass = enc.begin_render_pass("fill", a);
    pass.set_pipeline(p);
    pass.draw(3);
    pass.set_scissor_rect(8, 4, 10, 6);
    pass.draw(3);
    ASSERT_TRUE(dev().queue().submit(enc));
    (void)read_back(target);
  };
  reset_command_costs();
  draw_and_read();
  EXPECT_TRUE(command_costs().empty()) << "nothing is filed while the mode is off";

  set_command_timing(true);
  draw_and_read();
  set_command_timing(false);
  const std::map<std::string, CommandCost> costs = command_costs();
  reset_command_costs();
  ASSERT_TRUE(costs.count("fill → measured · test")) << "names: " << [&] {
    std::string all;
    for (const auto& [name, c] : costs) all += name + "; ";
    return all;
  }();
  const CommandCost& fill = costs.at("fill → measured · test");
  EXPECT_EQ(fill.count, 2u);
  EXPECT_DOUBLE_EQ(fill.pixels, 64.0 * 32 + 10.0 * 6) << "the whole target, then the scissor's part";
  EXPECT_GT(fill.cpu_seconds, 0.0);
  ASSERT_TRUE(costs.count("clear fill → measured"));
  EXPECT_DOUBLE_EQ(costs.at("clear fill → measured").pixels, 64.0 * 32);
  ASSERT_TRUE(costs.count("readback measured"));
  EXPECT_EQ(costs.at("readback measured").count, 1u);
  EXPECT_DOUBLE_EQ(costs.at("readback measured").pixels, 64.0 * 32);
  EXPECT_TRUE(costs.count("map readback"));
}

}  // namespace
}  // namespace palvoro::gpu
