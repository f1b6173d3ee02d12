#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "base/testing/testing.h"
#include "gpu/src/gpu.h"
#include "gpu/src/program_counts.h"
#include "gpu/src/program_store.h"
#include "gpu/src/readback.h"

namespace palvoro::gpu {
namespace {

// Each test's programs are its own: no other test of the process linked
// them before.
std::string fresh_salt() {
  static std::atomic<int> n{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return "SALT " + std::to_string(std::uint32_t(now) & 0x7fffffffu) + "u + " + std::to_string(n++) + "u";
}

const char* kVertex = R"(
  void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
  })";

// Red when RED is defined, else blue; SALT makes the program new.
const char* kFragment = R"(
  out vec4 color;
  void main() {
    uint salt = SALT;
  #ifdef RED
    color = vec4(1, 0, 0, salt == 0u ? 0.5 : 1.0);
  #else
    color = vec4(0, 0, 1, salt == 0u ? 0.5 : 1.0);
  #endif
  })";

RenderPipelineDesc desc(const std::string& salt, bool red, TextureFormat target = TextureFormat::Rgba8Unorm) {
  RenderPipelineDesc d;
  d.label = "kept";
  d.vertex_source = kVertex;
  d.fragment_source = kFragment;
  d.defines = {salt};
  if (red) d.defines.push_back("RED 1");
  d.target = target;
  return d;
}

// The first pixel a pipeline draws into a 2 × 2 target of its format.
Result<std::array<std::uint8_t, 4>> first_pixel(const Device& dev, const RenderPipeline& p, TextureFormat format) {
  PV_TRY_ASSIGN(GpuTexture out, create_target_texture(dev, "kept", 2, 2, format));
  PV_TRY_ASSIGN(ReadbackRing ring, ReadbackRing::create(dev, "kept", 2, 2, format, 1));
  auto enc = dev.create_command_encoder("kept");
  ColorAttachment a;
  a.view = out.view;
  auto pass = enc.begin_render_pass("kept", a);
  pass.set_pipeline(p);
  pass.draw(3);
  PV_TRY_ASSIGN(std::size_t slot, ring.record(enc, out.texture));
  PV_TRY(dev.queue().submit(enc));
  std::vector<std::uint8_t> px(ring.frame_bytes());
  PV_TRY(ring.read(slot, px));
  return std::array<std::uint8_t, 4>{px[0], px[1], px[2], px[3]};
}

class ProgramStoreTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    auto d = Device::request();
    if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
    device_ = std::move(*d);
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0) GTEST_SKIP() << "this driver gives no program binaries (Mesa does with its shader cache on)";
    set_program_folder(path("programs"));
  }
  void TearDown() override {
    device_ = Device();
    set_program_folder({});
  }
  // What a new run of the program starts with: nothing in memory.
  void new_run() { set_program_folder(path("programs")); }

  Device device_;
};

// A program is linked once for every device of the process: a device on
// another context (and one on the other drawing screen) loads the first
// one's binary and draws the same picture; another define is linked anew,
// another target over the same stages is not.
TEST_F(ProgramStoreTest, ASecondDeviceLoadsWhatTheFirstLinked) {
  const std::string salt = fresh_salt();
  const std::uint64_t linked = programs_linked(), loaded = programs_loaded();
  auto blue = device_.create_render_pipeline(desc(salt, false));
  ASSERT_TRUE(blue) << test::error_text(blue);
  EXPECT_EQ(programs_linked(), linked + 1);
  for (unsigned screen : {0u, 1u}) {
    DeviceOptions options{"other"};
    options.screen = screen;
    auto other = Device::request(options);
    ASSERT_TRUE(other) << test::error_text(other);
    auto again = other->create_render_pipeline(desc(salt, false));
    ASSERT_TRUE(again) << test::error_text(again);
    auto px = first_pixel(*other, *again, TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(px) << test::error_text(px);
    EXPECT_EQ(*px, (std::array<std::uint8_t, 4>{0, 0, 255, 255})) << "screen " << screen;
    EXPECT_EQ(programs_linked_by(*other), 0u);
  }
  EXPECT_EQ(programs_linked(), linked + 1);
  EXPECT_EQ(programs_loaded(), loaded + 2);
  ASSERT_TRUE(device_.make_current());
  ASSERT_TRUE(device_.create_render_pipeline(desc(salt, false, TextureFormat::Rgba8UnormSrgb)));
  EXPECT_EQ(programs_linked(), linked + 1);
  ASSERT_TRUE(device_.create_render_pipeline(desc(salt, true)));
  EXPECT_EQ(programs_linked(), linked + 2);
}

// A pipeline whose program the process holds a binary of is made when it is
// first drawn, so a pipeline made ahead and never drawn costs its device
// nothing; one the process does not hold is linked when it is asked for.
TEST_F(ProgramStoreTest, AProgramTheProcessHoldsIsMadeWhenFirstDrawn) {
  const std::string salt = fresh_salt();
  ASSERT_TRUE(device_.create_render_pipeline(desc(salt, false)));
  auto other = Device::request(DeviceOptions{"other"});
  ASSERT_TRUE(other) << test::error_text(other);
  const std::uint64_t linked = programs_linked(), loaded = programs_loaded();
  auto drawn = other->create_render_pipeline(desc(salt, false));
  auto never = other->create_render_pipeline(desc(salt, false, TextureFormat::Rgba8UnormSrgb));
  ASSERT_TRUE(drawn && never);
  EXPECT_EQ(programs_loaded(), loaded) << "nothing made before a draw";
  auto px = first_pixel(*other, *drawn, TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(px) << test::error_text(px);
  EXPECT_EQ(*px, (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(programs_loaded(), loaded + 1);
  // Asked about, a pending pipeline is made too.
  ASSERT_TRUE(other->create_render_pipeline(desc(salt, false))->uniform_block("none").error().to_string().find(
                  "no block") != std::string::npos);
  EXPECT_EQ(programs_loaded(), loaded + 1) << "the program drawn already serves the same description";
  EXPECT_EQ(programs_linked(), linked);
  EXPECT_EQ(programs_linked_by(*other), 0u);
  // A program nobody holds is linked at once.
  ASSERT_TRUE(other->create_render_pipeline(desc(fresh_salt(), true)));
  EXPECT_EQ(programs_linked(), linked + 1);
}

// Where no link may be made (work done ahead of the frames shown), a
// pipeline of a program nobody holds links nothing, and a submission
// drawing with it stops at that draw, counted, its state not taken as
// drawn; once another device has linked the program, the same pipeline
// loads its binary there and draws, still linking nothing. Out of that
// scope a program nobody holds is linked at once again.
TEST_F(ProgramStoreTest, WhereNoLinkMayBeMadeADrawWaitsForAProgramMadeElsewhere) {
  const std::string salt = fresh_salt();
  auto other = Device::request(DeviceOptions{"other"});
  ASSERT_TRUE(other) << test::error_text(other);
  ASSERT_TRUE(device_.make_current());
  const std::uint64_t linked = programs_linked(), loaded = programs_loaded();
  const std::uint64_t states = draw_states_drawn(device_), left = submits_left_unlinked(device_);
  std::optional<RenderPipeline> red;
  {
    NoLinksHere no_links;
    EXPECT_TRUE(no_links_here());
    auto made = device_.create_render_pipeline(desc(salt, true));
    ASSERT_TRUE(made) << test::error_text(made);
    red = *made;
    EXPECT_EQ(programs_linked(), linked) << "linked where no link may be made";
    ASSERT_TRUE(first_pixel(device_, *red, TextureFormat::Rgba8Unorm));
    EXPECT_EQ(submits_left_unlinked(device_), left + 1);
    EXPECT_EQ(draw_states_drawn(device_), states) << "a draw left out was taken as drawn";
    EXPECT_EQ(programs_linked(), linked);
  }
  EXPECT_FALSE(no_links_here());
  ASSERT_TRUE(other->make_current());
  ASSERT_TRUE(other->create_render_pipeline(desc(salt, true)));
  EXPECT_EQ(programs_linked(), linked + 1);
  ASSERT_TRUE(device_.make_current());
  {
    NoLinksHere no_links;
    auto px = first_pixel(device_, *red, TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(px) << test::error_text(px);
    EXPECT_EQ(*px, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(submits_left_unlinked(device_), left + 1);
    EXPECT_GT(draw_states_drawn(device_), states);
    EXPECT_EQ(programs_loaded(), loaded + 1);
  }
  EXPECT_EQ(programs_linked_by(device_), 0u);
  ASSERT_TRUE(device_.create_render_pipeline(desc(fresh_salt(), false)));
  EXPECT_EQ(programs_linked_by(device_), 1u);
}

// Devices asking for one program at once, each on a thread of its own,
// link it once between them.
TEST_F(ProgramStoreTest, DevicesAskingAtOnceLinkOnce) {
  const std::string salt = fresh_salt();
  device_.let_go();
  const std::uint64_t linked = programs_linked();
  std::vector<std::thread> threads;
  std::atomic<int> drawn{0};
  for (unsigned i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      DeviceOptions options{"at once"};
      options.screen = i;
      auto dev = Device::request(options);
      if (!dev) return;
      auto p = dev->create_render_pipeline(desc(salt, true));
      if (!p) return;
      auto px = first_pixel(*dev, *p, TextureFormat::Rgba8Unorm);
      if (px && (*px)[0] == 255 && (*px)[2] == 0) ++drawn;
      dev->let_go();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(drawn.load(), 4);
  EXPECT_EQ(programs_linked(), linked + 1);
}

// A thread that needs a program another thread is linking at a lower
// priority (work done ahead, while a play's own frame needs the same
// program) links it itself rather than wait for that link, which on a busy
// machine gets a sliver of the processors.
TEST_F(ProgramStoreTest, AThreadLinksItselfWhatALowerPriorityThreadIsLinking) {
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, 0);
  if (errno != 0 || own >= 10) GTEST_SKIP() << "the tests run at nice " << own << ": no lower priority to give a thread";
  const StageHashes stages{0x5107, std::hash<std::string>{}(fresh_salt())};
  const std::string driver = "a driver of this test";
  std::promise<void> linking, released;
  std::shared_future<void> release = released.get_future().share();
  std::atomic<bool> behind_done{false};
  std::thread behind([&] {
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), own + 10);
    (void)obtain_program(stages, driver, 1, [&]() -> Result<GLuint> {
      linking.set_value();
      // Bounded, so that a store that waits here fails the test rather
      // than hanging it.
      (void)release.wait_for(std::chrono::seconds(5));
      behind_done = true;
      return fail("linked behind");
    });
  });
  linking.get_future().wait();
  bool linked_here = false, waited = false;
  auto made = obtain_program(stages, driver, 1, [&]() -> Result<GLuint> {
    linked_here = true;
    waited = behind_done.load();
    return fail("linked here");
  });
  released.set_value();
  behind.join();
  EXPECT_TRUE(linked_here);
  EXPECT_FALSE(waited) << "it waited for the link behind it";
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().to_string(), "linked here");
}

// A new run loads what the last one linked from the folder. A folder filled
// by another driver, and a kept file that is damaged, are linked afresh and
// still draw right.
TEST_F(ProgramStoreTest, ANewRunLoadsTheFolderOfItsOwnDriver) {
  const std::string salt = fresh_salt();
  ASSERT_TRUE(device_.create_render_pipeline(desc(salt, false)));
  const std::filesystem::path folder = path("programs");
  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".bin") kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);

  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::uint64_t links;
  };
  // The form kept before files were named for the processors: 32 digits.
  const std::filesystem::path unnamed = folder / (kept[0].filename().string().substr(0, 32) + ".bin");
  const Case cases[] = {
      {"kept as it was", [] {}, 0},
      {"kept under the earlier name", [&] { std::filesystem::rename(kept[0], unnamed); }, 0},
      {"damaged",
       [&] {
         EXPECT_FALSE(std::filesystem::exists(unnamed)) << "taken as this run's by the run before";
         std::string bytes = test::read_text(kept[0]);
         for (std::size_t i = 32 + (bytes.size() - 32) / 2, n = 0; i < bytes.size() && n < 16; ++i, ++n) bytes[i] ^= 0x55;
         test::write_text(kept[0], bytes);
       },
       1},
      {"cut short", [&] { test::write_text(kept[0], test::read_text(kept[0]).substr(0, 20)); }, 1},
      {"another driver's folder", [&] { test::write_text(folder / "driver", "Another\nrenderer\n1.0\n"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    new_run();
    auto dev = Device::request();
    ASSERT_TRUE(dev);
    const std::uint64_t linked = programs_linked();
    auto p = dev->create_render_pipeline(desc(salt, false));
    ASSERT_TRUE(p) << test::error_text(p);
    auto px = first_pixel(*dev, *p, TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(px) << test::error_text(px);
    EXPECT_EQ(*px, (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // A damaged file of the right form is refused when the program is made,
    // at its first draw, and linked there.
    EXPECT_EQ(programs_linked(), linked + c.links);
    // What was linked afresh is kept again for the next run.
    EXPECT_TRUE(std::filesystem::exists(kept[0]));
  }
  EXPECT_NE(test::read_text(folder / "driver").find(device_.adapter().name), std::string::npos);
}

// Run by the test below in a process of its own: draws the program that
// PALVORO_TEST_SALT names with the folder PALVORO_TEST_PROGRAMS kept, and
// says how many programs the process linked.
TEST(ProgramStoreProcess, DISABLED_DrawsOneProgram) {
  const char* folder = std::getenv("PALVORO_TEST_PROGRAMS");
  const char* salt = std::getenv("PALVORO_TEST_SALT");
  if (!folder || !salt) GTEST_SKIP() << "started by ProgramStoreTest.EachProcessorCountFindsWhatItsLastRunKept";
  set_program_folder(folder);
  auto dev = Device::request();
  if (!dev) GTEST_SKIP() << "EGL cannot start on this machine: " << dev.error().to_string();
  auto p = dev->create_render_pipeline(desc(salt, false));
  ASSERT_TRUE(p) << test::error_text(p);
  auto px = first_pixel(*dev, *p, TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(px) << test::error_text(px);
  EXPECT_EQ(*px, (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  std::printf("linked %llu\n", static_cast<unsigned long long>(programs_linked()));
}

// The driver's binaries are made for the number of processors its process
// may use. Runs on fewer processors than this one, and this one between
// them, each find what the last run on their number kept, whatever the
// others linked meanwhile; the rasteriser's thread count plays no part.
TEST_F(ProgramStoreTest, EachProcessorCountFindsWhatItsLastRunKept) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  std::string all, first;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    if (first.empty()) first = std::to_string(cpu);
    all += (all.empty() ? "" : ",") + std::to_string(cpu);
  }
  if (CPU_COUNT(&set) < 2) GTEST_SKIP() << "a run on fewer processors needs this one to have two";
  if (std::system("command -v taskset >/dev/null 2>&1") != 0) GTEST_SKIP() << "taskset is not installed";
  const std::string salt = fresh_salt();
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec) << ec.message();
  // The programs another process on `cpus` linked to draw, or none when it
  // could not draw.
  auto run_on = [&](const std::string& cpus, const std::string& env) -> std::optional<unsigned> {
    const std::string command = env + " PALVORO_TEST_PROGRAMS='" + path("programs").string() + "' PALVORO_TEST_SALT='" +
                                salt + "' taskset -c " + cpus + " '" + self.string() +
                                "' --gtest_filter=ProgramStoreProcess.DISABLED_DrawsOneProgram"
                                " --gtest_also_run_disabled_tests 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
      ::pclose(pipe);
    }
    unsigned linked = 0;
    const std::size_t at = out.find("\nlinked ");
    if (out.find("[  PASSED  ] 1 test") == std::string::npos || at == std::string::npos ||
        std::sscanf(out.c_str() + at, "\nlinked %u", &linked) != 1) {
      ADD_FAILURE() << command << "\n" << out;
      return std::nullopt;
    }
    return linked;
  };
  EXPECT_EQ(run_on(first, ""), 1u) << "a first run links";
  // This process, on more processors, links its own.
  new_run();
  const std::uint64_t linked = programs_linked();
  auto p = device_.create_render_pipeline(desc(salt, false));
  ASSERT_TRUE(p) << test::error_text(p);
  ASSERT_TRUE(first_pixel(device_, *p, TextureFormat::Rgba8Unorm));
  EXPECT_EQ(programs_linked(), linked + 1);
  EXPECT_EQ(run_on(first, ""), 0u) << "the run on one processor finds its own";
  EXPECT_EQ(run_on(all, "LP_NUM_THREADS=1"), 0u) << "a run on this one's processors finds this one's";
  std::size_t kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(path("programs"))) kept += e.path().extension() == ".bin";
  EXPECT_EQ(kept, 2u);
}

}  // namespace
}  // namespace palvoro::gpu
