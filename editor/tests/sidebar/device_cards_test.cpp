// The Frame tab's device cards: which design shows as picked, what a pick
// and the Frame row write, where the cards sit, and the cards used in the
// editor window, each change one step "Device frame".
#include <gtest/gtest.h>

#include "editor/src/sidebar/device_cards.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

using device_tab::Detected;
using device_tab::Kind;

// Finds a design by its hover text, which the tests use as its name. An unknown text records a
// failure and returns the first design, so the reference stays valid.
const device_tab::Item& design(std::string_view hover) {
  for (const auto& item : device_tab::items())
    if (item.hover == hover) return item;
  ADD_FAILURE() << hover;
  return device_tab::items()[0];
}

// The hover texts of the designs shown as picked.
std::string picked(const DeviceStyle& d, Detected detected) {
  // Joins the names in the order of items(), so the expected string checks which designs are
  // picked and that no others are. An empty string means none.
  std::string out;
  for (const auto& item : device_tab::items())
    if (device_tab::is_item_selected(d, item, detected)) out += (out.empty() ? "" : ", ") + std::string(item.hover);
  return out;
}

// One model per kind is set first, so for a given kind exactly one design can be the picked one.
// The cases then vary the frame and the kind of recording.
TEST(DeviceCards, PickedDesignByFrameAndRecording) {
  DeviceStyle d;
  d.phone = PhoneModel::PunchHole;
  d.tablet = TabletModel::Compact;
  d.laptop = LaptopModel::Notch;
  struct Case {
    DeviceFrame frame;
    Detected detected;
    const char* want;
  };
  // Under Auto with no known kind both the phone and the tablet design show as picked, since
  // either could apply; a known kind leaves one. A fixed frame ignores the recording, and None
  // picks nothing even for a phone.
  const Case cases[] = {
      {DeviceFrame::None, Detected::Phone, ""},
      {DeviceFrame::Auto, Detected::None, "Phone · edge, Tablet · compact"},
      {DeviceFrame::Auto, Detected::Phone, "Phone · edge"},
      {DeviceFrame::Auto, Detected::Tablet, "Tablet · compact"},
      {DeviceFrame::Phone, Detected::Tablet, "Phone · edge"},
      {DeviceFrame::Tablet, Detected::None, "Tablet · compact"},
      {DeviceFrame::Laptop, Detected::Phone, "Laptop · notch"},
      {DeviceFrame::Display, Detected::None, "Display"},
  };
  for (const auto& c : cases) {
    d.frame = c.frame;
    EXPECT_EQ(picked(d, c.detected), c.want) << int(c.frame) << " " << int(c.detected);
  }
}

TEST(DeviceCards, PickingADesignAndTheFrameRow) {
  struct Case {
    DeviceFrame frame;
    const char* design;
    DeviceFrame want_frame;
  };
  // Under Auto a phone or tablet design only changes its model.
  const Case cases[] = {
      {DeviceFrame::Auto, "Tablet · classic", DeviceFrame::Auto},
      {DeviceFrame::Auto, "Phone · notch", DeviceFrame::Auto},
      {DeviceFrame::Auto, "Laptop · notch", DeviceFrame::Laptop},
      {DeviceFrame::Auto, "Display", DeviceFrame::Display},
      {DeviceFrame::None, "Tablet · classic", DeviceFrame::Tablet},
      {DeviceFrame::Laptop, "Phone · notch", DeviceFrame::Phone},
      {DeviceFrame::Display, "Laptop · notch", DeviceFrame::Laptop},
  };
  for (const auto& c : cases) {
    DeviceStyle d;
    d.frame = c.frame;
    device_tab::pick(d, design(c.design));
    EXPECT_EQ(d.frame, c.want_frame) << c.design;
    // With a fixed frame the design must show as picked although nothing was detected. The cases
    // that stay on Auto are let through here, since there the recording has a say.
    EXPECT_TRUE(device_tab::is_item_selected(d, design(c.design), Detected::None) || c.want_frame == DeviceFrame::Auto)
        << c.design;
  }
  DeviceStyle d;
  device_tab::pick(d, design("Tablet · classic"));
  EXPECT_EQ(d.tablet, TabletModel::Classic);
  // Picking a tablet leaves the phone's model at its default; the models are stored side by side,
  // one for each kind.
  EXPECT_EQ(d.phone, PhoneModel::Island);
  device_tab::pick(d, design("Laptop · notch"));
  EXPECT_EQ(d.laptop, LaptopModel::Notch);

  // "Always" frames with the recording's own kind, or a laptop.
  for (auto [detected, want] : {std::pair{Detected::None, DeviceFrame::Laptop}, std::pair{Detected::Phone, DeviceFrame::Phone},
                                std::pair{Detected::Tablet, DeviceFrame::Tablet}}) {
    DeviceStyle a;
    // Choice 2 is "Always" and choice 1 is no frame. The kind of recording decides the device just
    // when none has been chosen yet, with the laptop for an unknown kind.
    device_tab::set_frame_choice(a, 2, detected);
    EXPECT_EQ(a.frame, want);
    EXPECT_EQ(device_tab::frame_choice(a), 2u);
    device_tab::set_frame_choice(a, 1, detected);
    EXPECT_EQ(a.frame, DeviceFrame::None);
    EXPECT_EQ(device_tab::frame_choice(a), 1u);
  }
  // Picking "Always" again keeps the device already chosen.
  DeviceStyle shown;
  // A display on a phone recording: if the choice went by the recording again, the frame would
  // turn into Phone.
  shown.frame = DeviceFrame::Display;
  device_tab::set_frame_choice(shown, 2, Detected::Phone);
  EXPECT_EQ(shown.frame, DeviceFrame::Display);
}

// Covers the note shown under Auto, the place of the cards, the kind of recording and the finish
// names.
TEST(DeviceCards, NotesAndPlace) {
  DeviceStyle d;
  d.tablet = TabletModel::Classic;
  EXPECT_EQ(device_tab::auto_note(d, Detected::None),
            "Not a phone or tablet recording: no frame. Pick a design to frame it anyway.");
  EXPECT_EQ(device_tab::auto_note(d, Detected::Tablet), "This is a tablet recording: it gets the Tablet · classic design below.");
  EXPECT_EQ(device_tab::auto_note(d, Detected::Phone), "This is a phone recording: it gets the Phone design below.");
  d.frame = DeviceFrame::Laptop;
  // With a fixed device there is nothing automatic to explain, so no note is returned.
  EXPECT_FALSE(device_tab::auto_note(d, Detected::Phone));

  struct Case {
    DeviceFrame frame;
    Detected detected;
    bool up_front;
  };
  // The cards move up when a device has been chosen or the recording is from a phone or tablet.
  // Auto and None on a screen recording meet neither condition.
  for (const Case& c : {Case{DeviceFrame::Auto, Detected::None, false}, Case{DeviceFrame::None, Detected::None, false},
                        Case{DeviceFrame::Auto, Detected::Phone, true}, Case{DeviceFrame::None, Detected::Tablet, true},
                        Case{DeviceFrame::Display, Detected::None, true}}) {
    DeviceStyle s;
    s.frame = c.frame;
    EXPECT_EQ(device_tab::cards_up_front(s, c.detected), c.up_front) << int(c.frame) << " " << int(c.detected);
  }

  // The recorded kind, or the screen's shape for a device of unknown kind.
  LoadedRecording r;
  EXPECT_EQ(device_tab::recording_kind(r), Detected::None);
  r.device_kind = DeviceKind::IPad;
  EXPECT_EQ(device_tab::recording_kind(r), Detected::Tablet);
  r.device_kind = DeviceKind::Other;
  // A tall picture, 2532 / 1170 or about 2.2 to 1, is taken for a phone; the wide 2560 × 1440 is
  // not taken for a device.
  r.video_width = 1170, r.video_height = 2532;
  EXPECT_EQ(device_tab::recording_kind(r), Detected::Phone);
  r.video_width = 2560, r.video_height = 1440;
  EXPECT_EQ(device_tab::recording_kind(r), Detected::None);

  EXPECT_EQ(device_tab::finish_name(DeviceFinish::Dark), "Graphite");
  const ui_kit::Color ocean = device_tab::finish_colour(DeviceFinish::Ocean);
  EXPECT_EQ((std::array<int, 4>{ocean.r, ocean.g, ocean.b, ocean.a}), (std::array<int, 4>{0x45, 0x6F, 0x9E, 255}));
}

// Both helpers read the project at the moment of the call, so they show the state after the latest
// click or undo.
class DeviceCardsDrawn : public PanelFixture {
 protected:
  const Style& style() { return editor.project->style; }
  std::size_t steps() { return editor.project->journal.entries.size(); }
};

TEST_F(DeviceCardsDrawn, AScreenRecordingKeepsThemInMoreSettings) {
  open_project();
  editor.tab = InspectorTab::Frame;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(node("Tablet · compact"));
  click_control("More settings");
  ASSERT_TRUE(scrolled_to("Tablet · compact"));
  EXPECT_TRUE(node("Not a phone or tablet recording: no frame. Pick a design to frame it anyway."));

  // Counts from here on: the design, "Always" and "Ocean" make the three steps checked below.
  const std::size_t before = steps();
  click_control("Tablet · compact");
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head(), "Device frame");
  // Auto stays, because picking a tablet design under it changes just the model.
  EXPECT_EQ(style().device.frame, DeviceFrame::Auto);
  EXPECT_EQ(style().device.tablet, TabletModel::Compact);

  click_control("Always");
  // Nothing was detected in this recording, so "Always" falls to the laptop and not to the tablet
  // design picked before.
  EXPECT_EQ(style().device.frame, DeviceFrame::Laptop);
  EXPECT_EQ(head(), "Device frame");
  // A chosen device brings the cards under the frame presets.
  for (int i = 0; i < 3; ++i) frame();
  click_control("Ocean");
  EXPECT_EQ(style().device.finish, DeviceFinish::Ocean);
  EXPECT_EQ(steps(), before + 3);
  EXPECT_TRUE(node("Ocean body, black glass."));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "frame-device-cards.png").string()));

  // One undo takes back the finish alone and leaves the laptop in place, so the picks did not
  // merge into one step.
  ASSERT_TRUE(editor.project->undo());
  EXPECT_EQ(style().device.finish, DeviceFinish::Dark);
  EXPECT_EQ(style().device.frame, DeviceFrame::Laptop);
}

TEST_F(DeviceCardsDrawn, APhoneRecordingShowsThemUpFront) {
  open_project();
  // Written straight into the loaded recording before a frame is drawn, so the tab sees a phone
  // from the start.
  editor.project->recording.device_kind = DeviceKind::IPhone;
  editor.tab = InspectorTab::Frame;
  ASSERT_TRUE(scrolled_to("Phone · classic"));
  EXPECT_TRUE(node("This is a phone recording: it gets the Phone design below."));
  // Looked up by role as well, to get the card itself and not another node with the same label.
  EXPECT_TRUE(node_with_role("Phone", ui_kit::Role::RadioButton)->selected);
  EXPECT_FALSE(node_with_role("Tablet", ui_kit::Role::RadioButton)->selected);
  click_control("Phone · classic");
  EXPECT_EQ(style().device.phone, PhoneModel::Classic);
  EXPECT_EQ(style().device.frame, DeviceFrame::Auto);
  // The note names the design in use, so it has to follow the pick while the frame remains on
  // Auto.
  EXPECT_TRUE(node("This is a phone recording: it gets the Phone · classic design below."));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "frame-device-phone.png").string()));
}

}  // namespace
}  // namespace palvoro::test
