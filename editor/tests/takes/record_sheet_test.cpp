// The record-yourself sheet: its words as tables (range, mode and length
// labels, title and subtitle by deck and pages, the hint), the picture
// cropped to cover its box and mirrored, the live texture uploaded only for
// a new frame, and the body drawn headless: the switch to the voice, the
// preview box's three states and the "Change" menu.

#include <gtest/gtest.h>

#include "editor/src/takes/record_setup.h"
#include "editor/src/takes/record_sheet.h"
#include "editor/tests/takes/clicks.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::record_yourself {
namespace {

namespace sc = record_scope::scope;

// The arguments are the scope, the deck name, the part label, and the start and end in
// milliseconds.
TEST(RecordSheetWords, RangeModeAndLengthLabels) {
  EXPECT_EQ(range_label(sc::ThisSlide{4}, std::nullopt, std::nullopt, 0, 5000), "This slide");
  EXPECT_EQ(range_label(sc::ThisPart{}, std::nullopt, std::string("Part 2"), 0, 5000), "Part 2");
  // Without a part label the part is the whole video, which fits part_label_at giving none for a
  // video with one part.
  EXPECT_EQ(range_label(sc::ThisPart{}, std::nullopt, std::nullopt, 0, 5000), "The whole video");
  EXPECT_EQ(range_label(sc::WholeVideo{}, std::nullopt, std::nullopt, 0, 5000), "The whole video");
  EXPECT_EQ(range_label(sc::FromPlayhead{}, std::nullopt, std::nullopt, 5000, 9000), "From 0:05.00 to the end");
  EXPECT_EQ(range_label(sc::Range{5000, 9500}, std::nullopt, std::nullopt, 5000, 9500), "Over 0:05.00 \u2013 0:09.50");
  // A deck name wins over the scope's own words.
  EXPECT_EQ(range_label(sc::WholeVideo{}, std::string("Launch"), std::nullopt, 0, 5000), "Present \u201CLaunch\u201D");

  // The first argument is voice only, the second whether the microphone is used.
  EXPECT_EQ(mode_label(true, true), "Just your voice");
  EXPECT_EQ(mode_label(false, true), "Camera and voice");
  EXPECT_EQ(mode_label(false, false), "Camera only");

  // Below 60000 ms the length is in seconds with one decimal, so 59960 rounds to "60.0s" and does
  // not turn into "1:00". Negative lengths show as zero, and any page count above zero replaces
  // the time.
  struct Case {
    double ms;
    std::size_t pages;
    const char* label;
  } cases[] = {
      {4500, 0, "4.5s"},   {59960, 0, "60.0s"}, {60000, 0, "1:00"}, {125000, 0, "2:05"},
      {-20, 0, "0.0s"},    {9000, 1, "1 page"}, {9000, 3, "3 pages"},
  };
  for (const Case& c : cases) EXPECT_EQ(length_label(c.ms, c.pages), c.label) << c.ms;

  RecordSetup setup;
  setup.deck_name = "Launch";
  // The deck's name holds only while the range is still the deck's. Ends 0.005 ms off still match,
  // so rounding in the range does not lose the name.
  setup.deck_range = std::pair(1000.0, 9000.0);
  EXPECT_EQ(deck_shown(setup, 1000.005, 8999.995), "Launch");
  EXPECT_EQ(deck_shown(setup, 1000.02, 9000), std::nullopt) << "a range 0.02 ms off is another range";
}

TEST(RecordSheetWords, TitlesButtonsAndHints) {
  // The page count decides between "Start presenting" and "Record", and whether the subtitle
  // speaks of waiting pages. A deck with 0 pages therefore keeps its title but records like plain
  // video.
  struct Case {
    bool deck;
    std::size_t pages;
    bool voice;
    const char *title, *subtitle, *primary;
  } cases[] = {
      {true, 2, false, "Present your deck", "Talk to the camera. Each page waits until you press \u2192.", "Start presenting"},
      {true, 2, true, "Present your deck", "Talk over your pages. Each page waits until you press \u2192.", "Start presenting"},
      {true, 0, false, "Present your deck", "The video plays while you talk to the camera.", "Record"},
      {false, 1, false, "Present your pages", "Talk to the camera. Each page waits until you press \u2192.", "Start presenting"},
      {false, 0, false, "Record yourself", "The video plays while you talk to the camera.", "Record"},
      {false, 0, true, "Record your voice", "The video plays while you record your voice.", "Record"},
  };
  for (const Case& c : cases) {
    const SheetWords w = sheet_words(c.deck, c.pages, c.voice);
    EXPECT_EQ(w.title, c.title);
    EXPECT_EQ(w.subtitle, c.subtitle) << c.title;
    EXPECT_EQ(w.primary, c.primary) << c.title;
    EXPECT_EQ(w.microphone_icon, c.voice);
  }
  // The arguments are the page count, whether the slide waits for the person, and whether earlier
  // recordings get replaced. A waiting slide takes precedence over the page hint even with 2
  // pages.
  EXPECT_EQ(hint_text(0, false, false), "Space or Stop ends it. Esc throws the take away.");
  EXPECT_EQ(hint_text(2, false, true),
            "\u2192 next page; on the last page, \u2192 ends it. Esc throws the take away. This replaces what you "
            "recorded on these pages before.");
  EXPECT_EQ(hint_text(2, true, false),
            "This slide waits for you. Stop or \u2192 finishes the take and sets its length. Esc throws it away.");
}

TEST(RecordSheetPicture, ThePictureCoversItsBoxFromTheCentreAndMirrors) {
  // A portrait picture in a landscape box: cut top and bottom.
  auto [a0, a1] = cover_region(360, 640, 160, 90, false);
  EXPECT_FLOAT_EQ(a0.x, 0);
  EXPECT_FLOAT_EQ(a1.x, 1);
  // The box is wider in shape than the picture, so the full width shows and only 0.5625 / 1.778,
  // about 0.316, of the height.
  EXPECT_NEAR(a1.y - a0.y, (360.0 / 640) / (160.0 / 90), 1e-5);
  // The rest is cut equally, about 0.342 at the top and the same at the bottom.
  EXPECT_NEAR(a0.y, (1 - (a1.y - a0.y)) / 2, 1e-5);
  // A wide picture in a square box: cut left and right; mirrored swaps them.
  auto [b0, b1] = cover_region(1920, 1080, 100, 100, true);
  EXPECT_FLOAT_EQ(b0.y, 0);
  EXPECT_FLOAT_EQ(b1.y, 1);
  EXPECT_GT(b0.x, b1.x);
  // 1080 / 1920 = 0.5625 of the width is shown. Mirroring swaps the left and right ends, so the
  // difference is taken as b0 minus b1.
  EXPECT_NEAR(b0.x - b1.x, 1080.0 / 1920, 1e-5);
}

TEST(RecordSheetPicture, AWideCameraIsShownFromAHalfSizeCopy) {
  // Each half-size sample is the rounded mean of its 2 × 2 block, chroma pairs too.
  const std::uint32_t w = 8, h = 4;
  // NV12 holds w × h brightness bytes, then half as many bytes of interleaved chroma pairs: 32 +
  // 16 = 48 here.
  std::vector<std::uint8_t> nv12(w * h * 3 / 2);
  // Brightness climbs by 10 per column and alternates by 100 per row, so a wrong column or row
  // changes the mean. The largest value is 170, which fits a byte.
  for (std::size_t i = 0; i < w * h; ++i) nv12[i] = std::uint8_t(10 * (i % w) + 100 * (i / w) % 200);
  // Even and odd chroma bytes lie far apart, so mixing up the two channels would show.
  for (std::size_t i = 0; i < w * h / 2; ++i) nv12[w * h + i] = std::uint8_t(i % 2 ? 200 : 50 + i);
  const std::vector<std::uint8_t> half = half_size_nv12(nv12, w, h);
  // The 4 × 2 brightness samples are followed by 2 chroma pairs, 12 bytes in all.
  ASSERT_EQ(half.size(), 4u * 2 + 4u);
  for (std::size_t r = 0; r < 2; ++r)
    for (std::size_t c = 0; c < 4; ++c) {
      // For the first sample the block is 0, 10, 100 and 110: the sum is 220, and (220 + 2) / 4
      // gives 55.
      const int sum = nv12[2 * r * w + 2 * c] + nv12[2 * r * w + 2 * c + 1] + nv12[(2 * r + 1) * w + 2 * c] +
                      nv12[(2 * r + 1) * w + 2 * c + 1];
      EXPECT_EQ(half[r * 4 + c], (sum + 2) / 4) << r << "," << c;
    }
  const std::uint8_t* uv = nv12.data() + w * h;
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t k = 0; k < 2; ++k) {
      // Neighbours of one channel are 2 bytes apart and the next chroma row starts `w` bytes on.
      // The first sample averages 50, 52, 58 and 60 to 55.
      const int sum = uv[4 * c + k] + uv[4 * c + 2 + k] + uv[w + 4 * c + k] + uv[w + 4 * c + 2 + k];
      EXPECT_EQ(half[8 + 2 * c + k], (sum + 2) / 4) << c << "," << k;
    }

  // A 1280 × 720 camera: a 640 × 360 picture of the same flat colour; a
  // narrow one keeps its size.
  ui_kit::Host host;
  ui_kit::install(host);
  // assign fills the brightness plane with 180; resize then adds only the chroma bytes, at the
  // neutral value 128, so the picture is an even grey.
  auto flat = [](std::uint32_t fw, std::uint32_t fh, std::uint64_t sequence) {
    CameraPreviewFrame f;
    f.width = fw;
    f.height = fh;
    f.nv12.assign(std::size_t(fw) * fh, 180);
    f.nv12.resize(std::size_t(fw) * fh * 3 / 2, 128);
    f.sequence = sequence;
    return f;
  };
  const CameraPreviewFrame f = flat(1280, 720, 1);
  std::optional<LiveTexture> slot;
  ASSERT_TRUE(update_live_texture(slot, host, &f));
  EXPECT_EQ(slot->width, 640);
  EXPECT_EQ(slot->height, 360);
  const ui_kit::Picture* p = ui_kit::find_picture(host, slot->id);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->rgba.size(), 640u * 360 * 4);
  // Four bytes from offset 4000 are the RGBA of pixel 1000. Both pictures are 640 wide, so it is
  // the same pixel in each, and equal bytes show that halving keeps the colour.
  const std::vector<std::uint8_t> halved(p->rgba.begin() + 4000, p->rgba.begin() + 4004);
  const CameraPreviewFrame small = flat(640, 360, 2);
  std::optional<LiveTexture> other;
  ASSERT_TRUE(update_live_texture(other, host, &small));
  EXPECT_EQ(other->width, 640);
  const ui_kit::Picture* q = ui_kit::find_picture(host, other->id);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(q->rgba.begin() + 4000, q->rgba.begin() + 4004), halved);
}

class RecordSheetPanel : public ::testing::Test {
 protected:
  void SetUp() override { ui_kit::install(host); }
  // The sheet's data is built anew from `setup` for each frame, so a change made by a click
  // reaches the labels in the next one.
  void frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {520, 520};
    ui_kit::Ui root = host.begin_frame(in);
    ui_kit::Ui inner = root.child(root.max_rect().shrink(20));
    SheetData data(setup, present_with);
    data.picture = picture;
    data.range = range_label(setup.scope, std::nullopt, std::nullopt, 0, 8000);
    data.mode = mode_label(setup.voice_only, setup.use_microphone);
    data.length = length_label(8000, 0);
    setup_panel(data, inner);
    host.end_frame();
    time += 1.0 / 60;
  }
  bool shows(std::string_view text) {
    for (const auto& s : host.shapes())
      if (s.text == text) return true;
    return false;
  }
  // Looks only at the last drawn frame. A missing label fails the test, but the call still returns
  // a point, so the test runs on.
  ui_kit::Vec2 at(std::string_view label) {
    for (const auto& n : host.access_nodes())
      if (n.label == label) return n.rect.center();
    ADD_FAILURE() << "no " << label;
    return {};
  }
  // A frame is drawn first so that the label is looked up in the current layout, such as a menu
  // the previous click opened.
  void click(std::string_view label) {
    frame();
    test::click_at([&](ui_kit::FrameInput in) { frame(std::move(in)); }, at(label));
  }

  ui_kit::Host host;
  double time = 1;
  RecordSetup setup;
  std::uint8_t present_with = 0;
  std::optional<LiveTexture> picture;
};

TEST_F(RecordSheetPanel, ThePreviewBoxSaysWhatTheCameraIsDoing) {
  frame();
  EXPECT_TRUE(shows("Starting the camera\u2026"));
  // The camera can become ready without any input from the person, so the sheet itself must ask
  // for another frame.
  EXPECT_TRUE(host.repaint_after()) << "looked at again while the camera starts";
  EXPECT_TRUE(shows("The whole video"));
  EXPECT_TRUE(shows("Camera and voice \u00B7 8.0s"));
  EXPECT_TRUE(shows("Space or Stop ends it. Esc throws the take away."));

  setup.inline_error = "Couldn\u2019t start the camera: no camera";
  frame();
  EXPECT_TRUE(shows("Couldn\u2019t start the camera: no camera"));

  // A frame arrives: it is uploaded once and painted in the box.
  CameraPreviewFrame f;
  f.width = 64;
  f.height = 48;
  f.nv12.assign(64 * 48 * 3 / 2, 128);
  f.sequence = 5;
  // An empty slot gets its texture on the first call. After that the frame's sequence decides: 5
  // again leaves the generation alone, 6 raises it.
  std::optional<LiveTexture> slot;
  ASSERT_TRUE(update_live_texture(slot, host, &f));
  const std::uint64_t generation = ui_kit::find_picture(host, slot->id)->generation;
  (void)update_live_texture(slot, host, &f);
  EXPECT_EQ(ui_kit::find_picture(host, slot->id)->generation, generation) << "the same frame is not uploaded again";
  f.sequence = 6;
  (void)update_live_texture(slot, host, &f);
  EXPECT_GT(ui_kit::find_picture(host, slot->id)->generation, generation);
  // This copy keeps the texture's id, which the last check needs after the slot has been freed.
  picture = slot;
  setup.inline_error.reset();
  frame();
  bool painted = false;
  // The camera picture is told from other painted pictures by its texture name.
  for (const auto& s : host.shapes()) painted |= s.kind == ui_kit::ShapeKind::Picture && s.text == kLiveTextureName;
  EXPECT_TRUE(painted);
  // The image is written only when the environment variable names a folder; an ordinary run skips
  // this.
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 520, 520, std::string(gallery) + "/record-yourself-camera.png"));
  }
  free_live_texture(slot, host);
  EXPECT_EQ(ui_kit::find_picture(host, picture->id), nullptr);
}

TEST_F(RecordSheetPanel, TheSwitchAndTheChangeMenuChangeTheSetup) {
  // Seeded so that the switch to the voice has an error to clear.
  setup.inline_error = "Couldn\u2019t start the camera: busy";
  click("Just my voice");
  EXPECT_TRUE(setup.voice_only);
  EXPECT_EQ(present_with, 1) << "the choice is remembered for next time";
  EXPECT_FALSE(setup.inline_error) << "switching clears the camera's error";
  // frame() works out the mode label before the panel handles input, so the new choice is certain
  // to show only after another draw.
  frame();
  EXPECT_TRUE(shows("Just your voice \u00B7 the camera stays off"));
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 520, 520, std::string(gallery) + "/record-yourself-voice.png"));
  }

  click("Change");
  // The menu entry carries the playhead's time, which is zero because frame() sets none.
  click("From the playhead (0:00.00)");
  EXPECT_EQ(setup.scope, record_scope::RecordScope(sc::FromPlayhead{}));
  click("Camera");
  EXPECT_FALSE(setup.voice_only);
  EXPECT_EQ(present_with, 0);
  click("Change");
  // This turns off only the microphone; the voice switch was already set back by "Camera" above.
  click("Camera only (keep the recorded sound)");
  EXPECT_FALSE(setup.use_microphone);
}

}  // namespace
}  // namespace palvoro::record_yourself
