// The demo page in a real browser: headless Chromium driven by playwright-core
// clicks through the hotspots, walks the views with the keyboard and takes a
// screenshot.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/src/json/json.h"
#include "base/testing/testing.h"
#include "project/src/interactive_demo/page.h"

#include <nlohmann/json.hpp>

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// Tries the names in order of preference, each through the whole of PATH, so "chromium" in the
// last folder still beats "chromium-browser" in the first. Returns an empty string when nothing
// matches, which the tests take as a reason to skip.
std::string find_program(std::initializer_list<const char*> names) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (const char* name : names) {
    std::size_t start = 0;
    // The "<=" lets a final entry be looked at even when it is empty. After the last entry start
    // becomes dirs.size() + 1, which ends the loop.
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
      std::error_code ec;
      // access() alone would also accept a folder that can be entered, hence the regular-file test
      // first. The error_code overload keeps unreadable or absent PATH folders from throwing.
      if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
  }
  return {};
}

// Wraps one argument for the shell that popen starts. Inside single quotes only the quote itself
// is special, so each one closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Returns what the command printed on standard output, or an empty string if it could not be
// started. The exit status is dropped, so callers must judge success by the output or by the files
// left behind; they append 2>&1 to get error messages as well.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// browser can ask for it. Colour and label go into the markup as they are, so pass plain text
// without quotes or angle brackets.
void write_picture(const fs::path& file, const char* colour, const char* label) {
  std::ofstream(file) << "<svg xmlns='http://www.w3.org/2000/svg' width='1280' height='720'>"
                      << "<rect width='1280' height='720' fill='" << colour << "'/>"
                      << "<text x='80' y='160' font-size='96' fill='white'>" << label << "</text></svg>";
}

// A fresh folder for the page, kept after a failure (or always, with
// PALVORO_KEEP_DEMO set) so that its screenshot can be looked at.
class DemoInBrowser : public ::testing::Test {
 protected:
  // An ofstream does not create folders, so "images" has to exist before write_picture is called.
  void SetUp() override { fs::create_directories(dir_ / "images"); }
  void TearDown() override {
    if (HasFailure() || std::getenv("PALVORO_KEEP_DEMO")) folder_.keep();
  }
  test::TempDir folder_{"palvoro-demo"};
  // Must stay below folder_: members are initialised in the order of declaration, and this one
  // reads folder_.
  const fs::path dir_ = folder_.path();
};

// Writes a three-step page, lets drive.mjs operate it in the browser and compares the JSON report
// that the script prints with what was put into the page. It skips when a program is not
// installed, but fails when only the playwright-core package is absent.
TEST_F(DemoInBrowser, ClickThroughAndKeyboard) {
  const std::string browser = find_program({"chromium", "chromium-browser"});
  const std::string node = find_program({"node", "nodejs"});
  if (browser.empty() || node.empty())
    GTEST_SKIP() << "needs Chromium and Node.js (scripts/deps installs both); not found on PATH";
  const fs::path driver_dir = fs::path(PALVORO_SOURCE_DIR) / "project" / "tests" / "demo-browser";
  ASSERT_TRUE(fs::exists(driver_dir / "node_modules" / "playwright-core"))
      << "playwright-core is missing: run scripts/deps";

  DemoPage page;
  // If this markup were ever parsed as HTML instead of shown as text, its handler would set
  // window.__injected. The test checks both ends: the title must come back character for
  // character, and "injected" must be false.
  page.title = "Ship <b>it</b> \"fast\"<img src=x onerror=\"window.__injected=true\">";
  page.subtitle = "Three steps <script>window.__injected=true</script>";
  page.width = 1280;
  page.height = 720;
  page.cta = CallToAction{"Try it", "example.com/start"};
  const char* colours[] = {"#3b5bdb", "#2b8a3e", "#c92a2a"};
  const char* captions[] = {"Open the <menu>", "Pick \"Export\"", "Done & dusted"};
  for (int i = 0; i < 3; ++i) {
    std::string file = "images/step-0" + std::to_string(i + 1) + ".svg";
    write_picture(dir_ / file, colours[i], ("Screen " + std::to_string(i + 1)).c_str());
    PageStep s;
    s.caption = captions[i];
    s.picture = file;
    s.picture_file = file;
    s.x = 200 + 400 * i;
    // The third hotspot sits 70 px above the bottom of the 720 px picture, too low for a caption
    // underneath, so its "side" is expected to be "above". The first, at 200, has room and expects
    // "below".
    s.y = i == 2 ? 650 : 200;
    s.radius = 24;
    s.t = i + 1;
    s.hold = s.t;
    page.steps.push_back(s);
  }
  const fs::path html = dir_ / "index.html";
  std::ofstream(html) << page::write_html(page);
  const fs::path shot = dir_ / "shot.png";

  // The cd lets Node find drive.mjs by its bare name, and timeout ends a hung browser after 60
  // seconds so that the test cannot block. The argument order is a contract with the script:
  // browser, page, screenshot, profile folder.
  std::string out = run("cd " + quoted(driver_dir.string()) + " && timeout 60 " + quoted(node) + " drive.mjs " +
                        quoted(browser) + " " + quoted(html.string()) + " " + quoted(shot.string()) + " " +
                        quoted((dir_ / "profile").string()) + " 2>&1");
  // Only the first line is parsed as the report. Without a newline find returns npos and the whole
  // output is used. Anything else printed first, such as an error from Node, makes the parse fail,
  // and the assertion then shows the full output.
  auto parsed = json::parse(out.substr(0, out.find('\n')));
  ASSERT_TRUE(parsed) << out;
  const json::Value& r = *parsed;
  EXPECT_TRUE(r["errors"].empty()) << r["errors"].dump();
  EXPECT_EQ(r["title"], "Ship <b>it</b> \"fast\"<img src=x onerror=\"window.__injected=true\">");
  EXPECT_EQ(r["start"], "intro");
  // Has to be an ASSERT: the loop below indexes three entries and must not run on a shorter list.
  ASSERT_EQ(r["steps"].size(), 3u) << out;
  for (int i = 0; i < 3; ++i) {
    const auto& s = r["steps"][i];
    EXPECT_EQ(s["at"], i + 1);
    EXPECT_EQ(s["caption"], captions[i]);
    EXPECT_EQ(s["visible"], "visible");
    EXPECT_EQ(s["hash"], "#step-" + std::to_string(i + 1));
  }
  EXPECT_EQ(r["steps"][0]["side"], "below");
  EXPECT_EQ(r["steps"][2]["side"], "above");  // a hotspot near the bottom edge
  EXPECT_EQ(r["end"], "outro");
  EXPECT_EQ(r["cta"], "https://example.com/start");
  // The expected list goes forward to step 2, back to step 1 and then straight to the outro,
  // without passing 2 or 3 again. Steps are numbers here, while the intro and the outro are
  // strings.
  EXPECT_EQ(r["keys"], (json::Value{"intro", 1, 2, 1, "outro"}));
  EXPECT_EQ(r["injected"], false);
  std::error_code ec;
  EXPECT_GT(fs::file_size(shot, ec), 1000u);
}

// Uses a page with a real movie to check that playback halts at each step's time, and that going
// back, skipping, free watching and leaving it end in the right view.
TEST_F(DemoInBrowser, PlaysTheVideoFromStepToStep) {
  const std::string browser = find_program({"chromium", "chromium-browser"});
  const std::string node = find_program({"node", "nodejs"});
  const std::string ffmpeg = find_program({"ffmpeg"});
  if (browser.empty() || node.empty() || ffmpeg.empty())
    GTEST_SKIP() << "needs Chromium, Node.js and ffmpeg (scripts/deps installs them); not found on PATH";
  const fs::path driver_dir = fs::path(PALVORO_SOURCE_DIR) / "project" / "tests" / "demo-browser";
  ASSERT_TRUE(fs::exists(driver_dir / "node_modules" / "playwright-core"))
      << "playwright-core is missing: run scripts/deps";

  // Four seconds of test picture; the steps stop at 1, 2 and 3 s.
  const fs::path movie = dir_ / "movie.webm";
  // The picture comes from ffmpeg's own testsrc generator, so no sample video is needed. At 25
  // frames a second one frame lasts 0.04 s, which matters for the time tolerances below.
  run(quoted(ffmpeg) + " -loglevel error -f lavfi -i testsrc=size=320x180:rate=25:duration=4 -c:v libvpx -b:v 200k " +
      quoted(movie.string()) + " 2>&1");
  // run() gives no exit status, so the existence of the file is the sign that the encoder worked.
  ASSERT_TRUE(fs::exists(movie));
  DemoPage page;
  page.title = "Video tour";
  page.width = 320;
  page.height = 180;
  // A relative name, resolved by the browser against index.html, which is written to the same
  // folder as the movie.
  page.movie = "movie.webm";
  for (int i = 0; i < 3; ++i) {
    std::string file = "images/step-0" + std::to_string(i + 1) + ".svg";
    write_picture(dir_ / file, "#333", ("Stop " + std::to_string(i + 1)).c_str());
    PageStep s;
    s.caption = "Stop " + std::to_string(i + 1);
    s.picture = s.picture_file = file;
    s.x = 160;
    s.y = 40;
    s.radius = 10;
    // With hold equal to t the step has a single time, so the video should rest exactly on 1, 2 or
    // 3 s.
    s.t = s.hold = i + 1;
    page.steps.push_back(s);
  }
  const fs::path html = dir_ / "index.html";
  std::ofstream(html) << page::write_html(page);

  std::string out = run("cd " + quoted(driver_dir.string()) + " && timeout 60 " + quoted(node) + " drive_video.mjs " +
                        quoted(browser) + " " + quoted(html.string()) + " " + quoted((dir_ / "profile").string()) +
                        " 2>&1");
  auto parsed = json::parse(out.substr(0, out.find('\n')));
  ASSERT_TRUE(parsed) << out;
  const json::Value& r = *parsed;
  EXPECT_TRUE(r["errors"].empty()) << r["errors"].dump();
  // While travelling the video shows instead of the views.
  EXPECT_TRUE(r["travelling"]["videoShown"].get<bool>()) << out;
  // Stops reached by playing may be off by 0.15 s, almost four frames. The checks after "back" and
  // "skipped" allow only 0.05 s, little more than one frame.
  for (int i = 0; i < 2; ++i) {
    const auto& s = r["stops"][i];
    EXPECT_EQ(s["view"], i + 1) << out;
    EXPECT_TRUE(s["paused"].get<bool>());
    EXPECT_FALSE(s["videoShown"].get<bool>());
    EXPECT_NEAR(s["time"].get<double>(), i + 1.0, 0.15) << out;
  }
  EXPECT_EQ(r["back"]["view"], 1) << out;
  EXPECT_NEAR(r["back"]["time"].get<double>(), 1.0, 0.05);
  EXPECT_EQ(r["end"]["view"], "outro");
  // Restart travels to step 1; Skip lands there at once.
  EXPECT_EQ(r["skipped"]["view"], 1) << out;
  EXPECT_NEAR(r["skipped"]["time"].get<double>(), 1.0, 0.05);
  // While watching, the video must run on its own, so "paused" is false, unlike at the stops
  // above. Leaving has to clear the "watching" state again.
  EXPECT_TRUE(r["watching"]["watching"].get<bool>()) << out;
  EXPECT_FALSE(r["watching"]["paused"].get<bool>());
  EXPECT_FALSE(r["left"]["watching"].get<bool>());
  EXPECT_EQ(r["left"]["view"], 1) << out;  // the first step not before the video's time
}

// Without JavaScript nothing switches views, so every view shows: they must
// follow one another as a readable list, not lie on top of each other.
TEST_F(DemoInBrowser, WithoutJavaScriptTheViewsFormAList) {
  const std::string browser = find_program({"chromium", "chromium-browser"});
  const std::string node = find_program({"node", "nodejs"});
  if (browser.empty() || node.empty())
    GTEST_SKIP() << "needs Chromium and Node.js (scripts/deps installs both); not found on PATH";
  const fs::path driver_dir = fs::path(PALVORO_SOURCE_DIR) / "project" / "tests" / "demo-browser";
  ASSERT_TRUE(fs::exists(driver_dir / "node_modules" / "playwright-core"))
      << "playwright-core is missing: run scripts/deps";

  DemoPage page;
  page.title = "Sharing a report";
  page.subtitle = "Three steps";
  page.width = 1280;
  page.height = 720;
  const char* colours[] = {"#3b5bdb", "#2b8a3e", "#c92a2a"};
  const char* captions[] = {"Open the report", "Pick Share", "Copy the link"};
  for (int i = 0; i < 3; ++i) {
    std::string file = "images/step-0" + std::to_string(i + 1) + ".svg";
    write_picture(dir_ / file, colours[i], ("Screen " + std::to_string(i + 1)).c_str());
    PageStep s;
    s.caption = captions[i];
    s.picture = s.picture_file = file;
    // The hotspots lie at 300, 600 and 900 on a 1280 px picture, the middle one unused because
    // that step is a slide.
    s.x = 300 + 300 * i;
    s.y = 300;
    s.radius = 24;
    s.t = s.hold = i + 1;
    s.slide = i == 1;  // a slide step has no hotspot
    page.steps.push_back(s);
  }
  const fs::path html = dir_ / "index.html";
  std::ofstream(html) << page::write_html(page);
  const fs::path shot = dir_ / "no-script.png";

  std::string out = run("cd " + quoted(driver_dir.string()) + " && timeout 60 " + quoted(node) +
                        " drive_noscript.mjs " + quoted(browser) + " " + quoted(html.string()) + " " +
                        quoted(shot.string()) + " " + quoted((dir_ / "profile").string()) + " 2>&1");
  auto parsed = json::parse(out.substr(0, out.find('\n')));
  ASSERT_TRUE(parsed) << out;
  const json::Value& r = *parsed;
  EXPECT_TRUE(r["errors"].empty()) << r["errors"].dump();
  const json::Value& views = r["views"];
  // Three steps plus the intro and the outro make five views. The assertion also protects the
  // loop, which runs to views.size() and indexes kinds with its five entries.
  ASSERT_EQ(views.size(), 5u) << out;
  const char* kinds[] = {"intro", "step", "step", "step", "outro"};
  for (std::size_t i = 0; i < views.size(); ++i) {
    const json::Value& v = views[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(v["kind"], kinds[i]);
    EXPECT_NE(v["display"], "none");
    // The positions are read as doubles next, so a null or missing one must stop the test here
    // with the whole output.
    ASSERT_TRUE(v["top"].is_number() && v["bottom"].is_number()) << out;
    // A view that collapsed to no height would still pass the display check and the order check;
    // this rules it out.
    EXPECT_GT(v["bottom"].get<double>() - v["top"].get<double>(), 100.0);
    // Each view must begin at or below the end of the one before; touching edges are allowed. The
    // first view has no predecessor.
    if (i > 0) {
      EXPECT_GE(v["top"].get<double>(), views[i - 1]["bottom"].get<double>()) << out;
    }
    // Views 1 to 3 are the steps, since view 0 is the intro, so view 3 is compared with
    // captions[2].
    if (i >= 1 && i <= 3) {
      EXPECT_EQ(v["caption"], captions[i - 1]);
    }
  }
  std::error_code ec;
  EXPECT_GT(fs::file_size(shot, ec), 1000u);
}

}  // namespace
}  // namespace palvoro
