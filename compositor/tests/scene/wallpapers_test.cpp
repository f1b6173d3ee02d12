// The built-in wallpaper library, the desktop picture's place and how light
// a background is.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <gio/gio.h>
// The settings' back end, to tell which one the desktop settings use.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include "base/testing/testing.h"
#include "compositor/src/scene/wallpapers.h"
#include "compositor/testing/export_fixture.h"
#include "platform/testing/private_bus.h"

namespace palvoro {
namespace {

// Later tests pick entries by position, such as 0, 20, 3 and 5, and compare decoded pixels with
// the colours listed here, so this test pins the table they rest on.
TEST(Wallpapers, TableIdsTitlesColoursAndGroups) {
  const auto all = library::entries();
  ASSERT_EQ(all.size(), 38u);
  std::set<std::string_view> ids;
  for (const auto& e : all) {
    // The insert reports false for an id already in the set, so a duplicate fails under its own
    // name.
    EXPECT_TRUE(ids.insert(e.id).second) << e.id;
    // Our own pictures ship with every entry: WebP pictures, JPEG thumbnails.
    ASSERT_GT(e.picture.size(), 12u) << e.id;
    // A WebP file is a RIFF container: bytes 0 to 3 spell RIFF, 4 to 7 hold a length and 8 to 11
    // spell WEBP. The size assertion before this keeps both ranges inside the data.
    EXPECT_EQ(std::string(e.picture.begin(), e.picture.begin() + 4), "RIFF") << e.id;
    EXPECT_EQ(std::string(e.picture.begin() + 8, e.picture.begin() + 12), "WEBP") << e.id;
    ASSERT_GT(e.thumbnail.size(), 3u) << e.id;
    // FF D8 is the marker that opens every JPEG stream.
    EXPECT_EQ(e.thumbnail[0], 0xFF);
    EXPECT_EQ(e.thumbnail[1], 0xD8);
    // Group 1 is also what group_of answers for ids it does not know, as "aurora" and the empty id
    // show below, so an entry carrying it could not be told from those.
    EXPECT_NE(e.group, 1) << "no picture wallpaper is in the drawn presets' section";
  }
  EXPECT_EQ(all.front().id, "apricot-dunes");
  EXPECT_EQ(all.back().id, "neon-grid");

  struct Case {
    std::string_view id;
    std::string_view title;
    std::uint32_t colour;
    std::uint8_t group;
    bool dark;
  };
  // Colours are packed as 0xRRGGBB, so 0xd6996a means red 214, green 153 and blue 106.
  for (const Case& c : {Case{"apricot-dunes", "Vovozez Dunes", 0xd6996a, 0, false},
                        Case{"silk-emerald", "Emerald Silk", 0x0f2c20, 2, true},
                        Case{"night-city", "Night City", 0x547395, 3, true},
                        Case{"shadow-play", "Shadow Play", 0xd9c5a6, 4, false},
                        Case{"nebula-deep", "Deep Space", 0x38435b, 5, true}}) {
    const auto* e = library::find(c.id);
    ASSERT_TRUE(e) << c.id;
    EXPECT_EQ(e->title, c.title);
    EXPECT_EQ(e->colour, c.colour) << c.id;
    EXPECT_EQ(e->group, c.group) << c.id;
    EXPECT_EQ(e->dark, c.dark) << c.id;
    EXPECT_EQ(library::group_of(c.id), c.group);
  }
  // Lookups are exact; other ids are drawn presets.
  EXPECT_FALSE(library::contains("Apricot-Dunes"));
  EXPECT_FALSE(library::contains("stage"));
  // "stage" is not in the table, yet it belongs to group 0 together with "apricot-dunes" instead
  // of falling into group 1.
  EXPECT_EQ(library::group_of("stage"), 0);
  EXPECT_EQ(library::group_of("aurora"), 1);
  EXPECT_EQ(library::group_of(""), 1);
}

TEST(Wallpapers, BackgroundLightness) {
  auto solid = [](Color c) { return Background{Background::Solid{c}}; };
  EXPECT_NEAR(background::lightness(solid(Color::rgba(1, 1, 1))), 1, 1e-9);
  EXPECT_NEAR(background::lightness(solid(Color::rgba(0, 0, 0))), 0, 1e-9);
  EXPECT_NEAR(background::lightness(Background{Background::LinearGradient{Color::rgba(0, 0, 0), Color::rgba(1, 1, 1), 0}}),
              0.5, 1e-9);
  Background::Gradient stops;
  stops.stops = {{Color::rgba(1, 1, 1), 0}, {Color::rgba(1, 1, 1), 0.5f}, {Color::rgba(0, 0, 0), 1}};
  // Each stop counts the same wherever it lies: (1 + 1 + 0) / 3 is 2/3. Weighing by position would
  // give 0.75, as the first half is all white and the second averages one half.
  EXPECT_NEAR(background::lightness(Background{stops}), 2.0 / 3, 1e-9);
  // With no colours to average the answer is a fixed 0.2. That holds for library wallpapers too:
  // "apricot-dunes" gets 0.2 although its table entry is not marked dark.
  EXPECT_NEAR(background::lightness(Background{Background::Gradient{}}), 0.2, 1e-9);
  EXPECT_NEAR(background::lightness(Background{Background::Image{"a.png"}}), 0.2, 1e-9);
  EXPECT_NEAR(background::lightness(Background{Background::Wallpaper{"apricot-dunes"}}), 0.2, 1e-9);
  EXPECT_NEAR(background::lightness(Background{Background::System{}}), 0.2, 1e-9);
  // Mid grey (sRGB 0.5) lies a little above the middle once raised to 1 / 2.2.
  EXPECT_NEAR(background::lightness(solid(Color::rgba(0.5f, 0.5f, 0.5f))), std::pow(0.21404, 1 / 2.2), 1e-4);
}

// Kept apart from the fixture below, whose SetUp skips when GNOME's schema is missing; tests that
// read other desktops' files can run without that schema.
class DesktopPictureFiles : public test::TempDirTest {};

// The desktop's settings kept in memory for the test, with the picture
// they name.
class DesktopPictureTest : public test::TempDirTest {
 protected:
  // g_settings_new ends the process when a schema is not installed, so the schema is looked up
  // first. The source itself is null when no schemas are installed at all. Skipping here also
  // keeps the test body from running.
  void SetUp() override {
    test::TempDirTest::SetUp();
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.background", TRUE)
                                     : nullptr;
    if (!schema) GTEST_SKIP() << "the desktop's background settings are not installed";
    g_settings_schema_unref(schema);
  }
  // The value goes to the in-memory back end, which the process shares, so a different settings
  // object created later reads it too. Each call replaces the picture named before.
  void name_picture(const std::string& uri) {
    GSettings* settings = g_settings_new("org.gnome.desktop.background");
    g_settings_set_string(settings, "picture-uri", uri.c_str());
    g_object_unref(settings);
  }
  // Needs an absolute path, or GLib returns null and the result is empty. Characters such as
  // spaces are escaped: "my wallpaper.jpg" ends as "my%20wallpaper.jpg". The text is copied before
  // GLib's string is freed.
  static std::string uri_of(const std::filesystem::path& file) {
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
  }
  // GLib picks its default settings back end once per process, at first use. As a member this is
  // set before SetUp and the test body run, so no settings object of the test comes first.
  test::ScopedEnv backend{"GSETTINGS_BACKEND", std::string("memory")};
  // No other desktop's settings of the machine's home are looked at.
  test::ScopedEnv config{"XDG_CONFIG_HOME", (dir() / "config").string()};
};

TEST_F(DesktopPictureTest, FoundWhenTheSettingsNameALocalFileThatExists) {
  const auto file = dir() / "my wallpaper.jpg";
  const std::pair<std::string, std::optional<std::filesystem::path>> cases[] = {
      {"", std::nullopt},
      {uri_of(file), std::nullopt},  // not there yet
      {"https://example.com/wallpaper.jpg", std::nullopt},
      {"not a uri", std::nullopt},
  };
  // The file's own address is among the cases while the file does not exist, and is asked for
  // again below once it does, so an earlier "none" must not be remembered.
  for (const auto& [uri, expected] : cases) {
    name_picture(uri);
    EXPECT_EQ(desktop_picture::path(), expected) << uri;
  }
  // This text is no image, and path() still has to return the file: it finds the picture without
  // decoding it. Decoding errors come from load().
  test::write_text(file, "picture");
  name_picture(uri_of(file));
  EXPECT_EQ(desktop_picture::path(), file);
  name_picture(uri_of(dir()));
  EXPECT_FALSE(desktop_picture::path()) << "a folder is no picture";
}

// KDE Plasma's and Xfce's own settings files name the picture where the
// session is theirs (and where GNOME's settings name none).
TEST_F(DesktopPictureFiles, PlasmaAndXfceSettingsNameTheDesktopPicture) {
  test::ScopedEnv backend{"GSETTINGS_BACKEND", std::string("memory")};
  // Both settings files written below lie under this folder, so the lookup reads them and not
  // those of the user running the test.
  test::ScopedEnv config{"XDG_CONFIG_HOME", (dir() / "config").string()};
  const std::filesystem::path picture = dir() / "pictures" / "lake at dusk.png";
  const std::filesystem::path package = dir() / "wallpapers" / "Next";
  test::write_text(picture, "picture");
  // Both files hold five bytes of text, so neither their contents nor their length tells which
  // picture is larger; only the sizes in their names do.
  test::write_text(package / "contents" / "images" / "1280x800.png", "small");
  test::write_text(package / "contents" / "images" / "3840x2160.png", "large");
  const std::filesystem::path plasma = dir() / "config" / "plasma-org.kde.plasma.desktop-appletsrc";
  const std::filesystem::path xfce = dir() / "config" / "xfce4" / "xfconf" / "xfce-perchannel-xml" / "xfce4-desktop.xml";
  struct Case {
    const char* name;
    const char* desktop;
    std::string plasma, xfce;
    std::optional<std::filesystem::path> expected;
  };
  // The head ends inside the wallpaper group, so an Image line appended to it counts. The case
  // with a bare [General] group has the same key and an existing picture, and must find nothing.
  const std::string plasma_head = "[Containments][1]\nactivityId=x\n\n[Containments][1][Wallpaper][org.kde.image][General]\n";
  // The file addresses are joined from plain paths, so the spaces in "lake at dusk.png" stay
  // unescaped and must still be understood. The package path ends in a slash, which must not
  // hinder finding its pictures.
  const std::vector<Case> cases = {
      {"Plasma, a file address", "KDE", plasma_head + "Image=file://" + picture.string() + "\n", "", picture},
      {"Plasma, a wallpaper package: its largest picture", "KDE", plasma_head + "Image=" + package.string() + "/\n", "",
       package / "contents" / "images" / "3840x2160.png"},
      {"Plasma, a picture that is gone", "KDE", plasma_head + "Image=file:///nowhere/gone.png\n", "", std::nullopt},
      {"Plasma, an Image of another group", "KDE", "[General]\nImage=file://" + picture.string() + "\n", "",
       std::nullopt},
      {"Xfce", "XFCE", "",
       "<?xml version=\"1.0\"?><channel name=\"xfce4-desktop\"><property name=\"backdrop\" type=\"empty\">"
       "<property name=\"screen0\" type=\"empty\"><property name=\"monitorVirtual-1\" type=\"empty\">"
       "<property name=\"workspace0\" type=\"empty\"><property name=\"last-image\" type=\"string\" value=\"" +
           picture.string() + "\"/></property></property></property></property></channel>",
       picture},
      {"Xfce, a damaged file", "XFCE", "", "<channel><property name=", std::nullopt},
      {"another desktop reads them too", "LXQt", plasma_head + "Image=file://" + picture.string() + "\n", "", picture},
  };
  test::for_each_case(cases, [&](const Case& c) {
    test::ScopedEnv desktop{"XDG_CURRENT_DESKTOP", std::string(c.desktop)};
    // Files left by the case before would answer for this one: the damaged Xfce file, for
    // instance, could be hidden by a readable Plasma file. Removing a file that is not there is no
    // error.
    std::filesystem::remove(plasma);
    std::filesystem::remove(xfce);
    if (!c.plasma.empty()) test::write_text(plasma, c.plasma);
    if (!c.xfce.empty()) test::write_text(xfce, c.xfce);
    EXPECT_EQ(desktop_picture::path(), c.expected);
  });
}

// The desktop picture read through the desktop settings' usual back end,
// which talks to the session bus, and then that bus going away, as a bus
// that was started for the display does when its owner ends: the program
// goes on. Run by the test below in a process of its own, so that the
// process's shared bus connection is made here and nowhere else.
TEST(DesktopPictureBus, DISABLED_ProcessOutlivesItsSessionBus) {
  // Must come before the first use of settings in this process, since the choice of back end is
  // not made again. That is why this test cannot share a process with those using the memory back
  // end.
  test::ScopedEnv backend{"GSETTINGS_BACKEND", std::string("dconf")};
  // Held in an optional so that the daemon can be stopped in the middle of the test. It has to be
  // running before any settings call, so that the shared connection leads to this bus and not the
  // user's.
  std::optional<platform::testing::PrivateBus> bus(std::in_place);
  if (!bus->start()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  GSettingsBackend* settings = g_settings_backend_get_default();
  // GLib falls back to another back end when the one asked for is missing, so the type actually in
  // use is checked. The name is copied before the reference is dropped.
  const std::string kind = G_OBJECT_TYPE_NAME(settings);
  g_object_unref(settings);
  if (kind != "DConfSettingsBackend") GTEST_SKIP() << "the desktop settings' dconf back end is not installed";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.background", TRUE) : nullptr;
  if (!schema) GTEST_SKIP() << "the desktop's background settings are not installed";
  g_settings_schema_unref(schema);

  (void)desktop_picture::path();
  GError* err = nullptr;
  // Returns the one session connection the process shares, with a reference of our own that keeps
  // it valid until the end of the test. GLib makes such connections end the process on closing
  // unless told otherwise.
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  ASSERT_TRUE(shared) << (err ? err->message : "no connection");
  bool closed = false, timed_out = false;
  // After GLib's own handler, which is the one that would end the process.
  g_signal_connect_after(shared, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer done) {
                           *static_cast<bool*>(done) = true;
                         }),
                         &closed);
  // The wait below blocks until something happens, so without this limit a connection that never
  // reports closing would hang the test.
  const guint limit = g_timeout_add_seconds(
      30, +[](gpointer late) -> gboolean {
        *static_cast<bool*>(late) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  bus.reset();  // stops the daemon
  while (!closed && !timed_out) g_main_context_iteration(nullptr, TRUE);
  // A timeout that has fired has already removed itself by its return value, and removing it twice
  // makes GLib complain.
  if (!timed_out) g_source_remove(limit);
  EXPECT_TRUE(closed) << "the connection did not see its bus go away";
  // Whatever the settings' back end does on its own threads about it has
  // had the time that took; the process is still here.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_object_unref(shared);
}

TEST(DesktopPictureBus, ASessionBusThatGoesAwayDoesNotEndTheProgram) {
  std::error_code ec;
  // The link leads to the running test binary, so the child process runs this same program with
  // only the disabled test selected.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec) << ec.message();
  // The quotes keep a path with spaces whole. Error output is merged in, and the exit status is
  // printed as the last line because only the output is examined here.
  const std::string out = test::run_command(
      "'" + self.string() +
      "' --gtest_filter=DesktopPictureBus.DISABLED_ProcessOutlivesItsSessionBus --gtest_also_run_disabled_tests "
      "2>&1; echo \"exit $?\"");
  // A skipped child also exits with 0, so this has to come before the checks below. Those need
  // both lines: a filter that matches nothing exits with 0 as well, but reports 0 tests passed.
  if (out.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
}

TEST(Wallpapers, DecodedPicturesAndThumbnailsKeepTheTableColours) {
  for (std::size_t i : {std::size_t{0}, std::size_t{20}}) {
    const library::WallpaperEntry& e = library::entries()[i];
    SCOPED_TRACE(std::string(e.id));
    auto pic = library::decode(e);
    PV_ASSERT_OK(pic);
    EXPECT_EQ(pic->width, 1920u);
    EXPECT_EQ(pic->height, 1080u);
    // Asked again, the cached picture is the same.
    auto again = library::decode(e);
    PV_ASSERT_OK(again);
    EXPECT_EQ(again->pixels, pic->pixels);
    double sum[3] = {0, 0, 0};
    // Pixels are four bytes each, red, green, blue, alpha; the sums leave alpha out.
    for (std::size_t p = 0; p < pic->pixels.size(); p += 4) {
      for (int c = 0; c < 3; ++c) sum[c] += pic->pixels[p + static_cast<std::size_t>(c)];
    }
    const double n = static_cast<double>(pic->pixels.size() / 4);
    for (int c = 0; c < 3; ++c) {
      // Shifts of 16, 8 and 0 take out red, green and blue in turn. For entry 0, 0xd6996a, the
      // means must lie within 10 of 214, 153 and 106.
      const double want = static_cast<double>((e.colour >> (16 - 8 * c)) & 0xff);
      EXPECT_NEAR(sum[c] / n, want, 10) << "channel " << c;
    }
    auto thumb = library::decode_thumbnail(e);
    PV_ASSERT_OK(thumb);
    EXPECT_EQ(thumb->width, 320u);
    EXPECT_EQ(thumb->height, 180u);
  }
  // More wallpapers than the cache holds still decode.
  for (std::size_t i = 0; i < 5; ++i) PV_EXPECT_OK(library::decode(library::entries()[i]));
}

TEST(Wallpapers, BackgroundPicturesByKind) {
  Background bg;
  bg.choice = Background::Wallpaper{"stage"};  // a drawn preset
  EXPECT_FALSE(background::picture(bg));
  bg.choice = Background::Wallpaper{"ink-bloom"};
  auto pic = background::picture(bg);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 1920u);
  bg.choice = Background::Solid{Color::rgba(1, 1, 1)};
  EXPECT_FALSE(background::picture(bg));
  // A file that cannot be read gives no picture, the same answer as for a background that has
  // none, so the caller cannot tell the two apart.
  bg.choice = Background::Image{"/nonexistent/picture.png"};
  EXPECT_FALSE(background::picture(bg));

  // Bytes outside the six formats, or cut short, are errors, never crashes.
  const std::string junk = "not a picture at all";
  EXPECT_FALSE(images::decode_bytes({reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()}));
  const auto webp = library::entries()[0].picture;
  // The first 40 bytes still carry the RIFF and WEBP marks, so this gets past telling the format
  // and has to fail on the missing image data.
  EXPECT_FALSE(images::decode_bytes(webp.first(40)));
  EXPECT_FALSE(images::decode_bytes({}));
}

TEST(Wallpapers, APicturesMainColourIsItsOpaqueMean) {
  auto filled = [](std::uint32_t w, std::uint32_t h, auto colour_at) {
    // Widening the width first keeps the whole product in size_t instead of 32 bits.
    RgbaPicture pic{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::array<std::uint8_t, 4> c = colour_at(x, y, w);
        // Rows follow each other without padding. In a picture 9 wide, the pixel at x 2, y 1
        // starts at byte (1 * 9 + 2) * 4 = 44.
        std::copy(c.begin(), c.end(), pic.pixels.begin() + std::ptrdiff_t((std::size_t(y) * w + x) * 4));
      }
    return pic;
  };
  using Px = std::array<std::uint8_t, 4>;
  struct Case {
    const char* what;
    RgbaPicture picture;
    std::optional<Color> main;
  };
  // The colours are compared exactly. Half red and half blue average 127.5 a channel, expected as
  // 128, so the grid must take both halves equally. The last case claims 4 by 4 pixels, which need
  // 64 bytes, but holds 12: it must give nothing and not read past the end.
  const Case cases[] = {
      {"one colour", filled(9, 5, [](auto, auto, auto) { return Px{0x20, 0x50, 0xa0, 255}; }),
       Color::bytes(0x20, 0x50, 0xa0)},
      {"halves of a large picture, sampled on a grid",
       filled(1000, 600, [](auto x, auto, auto w) { return x < w / 2 ? Px{255, 0, 0, 255} : Px{0, 0, 255, 255}; }),
       Color::bytes(128, 0, 128)},
      {"clear pixels count for nothing",
       filled(40, 30, [](auto x, auto, auto) { return x < 20 ? Px{0, 200, 40, 255} : Px{255, 255, 255, 0}; }),
       Color::bytes(0, 200, 40)},
      {"nothing opaque", filled(8, 8, [](auto, auto, auto) { return Px{90, 90, 90, 0}; }), std::nullopt},
      {"no pixels", RgbaPicture{}, std::nullopt},
      {"fewer bytes than its size says", RgbaPicture{4, 4, std::vector<std::uint8_t>(12, 255)}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(background::main_colour(c.picture), c.main) << c.what;
  // A library picture's main colour is the colour its table lists.
  const library::WallpaperEntry& entry = library::entries()[5];
  auto pic = library::decode(entry);
  PV_ASSERT_OK(pic);
  const auto main = background::main_colour(*pic);
  ASSERT_TRUE(main);
  // The shift binds tighter than the mask, so each term moves its channel down and then keeps
  // eight bits.
  const Color listed = Color::bytes(int(entry.colour >> 16 & 0xff), int(entry.colour >> 8 & 0xff), int(entry.colour & 0xff));
  EXPECT_NEAR(main->r, listed.r, 12 / 255.0f);
  EXPECT_NEAR(main->g, listed.g, 12 / 255.0f);
  EXPECT_NEAR(main->b, listed.b, 12 / 255.0f);
}

TEST_F(DesktopPictureTest, LoadsThePictureOrSaysWhyNot) {
  {
    // An empty address stands for no picture set. load() explains that in words, while
    // background::picture just returns nothing.
    name_picture("");
    auto none = desktop_picture::load();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().to_string(), "The desktop reports no desktop picture");
    Background bg;
    bg.choice = Background::System{};
    EXPECT_FALSE(background::picture(bg));
  }
  const auto file = dir() / "TranscodedWallpaper";
  // The file exists, so it is found, but its text cannot be decoded. The error has to name the
  // file, so that the message tells which picture failed.
  test::write_text(file, "picture");
  name_picture(uri_of(file));
  auto bad = desktop_picture::load();
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().to_string().find("reading the desktop picture " + file.string()), std::string::npos)
      << bad.error().to_string();
  // A JPEG without a file extension is told by its bytes.
  const auto thumb = library::entries()[3].thumbnail;
  // Written over the same path, so the settings still name it and the address need not be set
  // again. The thumbnail's width of 320 then proves that the new bytes were decoded.
  test::write_text(file, std::string_view(reinterpret_cast<const char*>(thumb.data()), thumb.size()));
  auto pic = desktop_picture::load();
  PV_ASSERT_OK(pic);
  EXPECT_EQ(pic->width, 320u);
}

}  // namespace
}  // namespace palvoro
