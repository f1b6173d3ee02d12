// A real window on the test display showing a gallery of the kit's widgets,
// drawn by OpenGL and read back. With PALVORO_UI_GALLERY set to a folder the
// picture is written there as window-gallery.png for a person to look at.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
// The X window of a GLFW window (declared here rather than through the
// native header, which wants the X extension headers).
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);
extern "C" void* glfwGetX11Display(void);
// Xlib's XSync, without the header's macros.
extern "C" int XSync(void* display, int discard);

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/src/cursor/cursor_source.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/testing/xvfb_server.h"
#include "ui-kit/src/widgets/badge.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/keycaps.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/search_field.h"
#include "ui-kit/src/widgets/section_header.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/host/server_pixels.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/tests/x11_drag_source.h"

namespace palvoro::ui_kit {
namespace {

struct Gallery {
  bool on = true, checked = false;
  int mode = 1;
  int speed = 2;
  std::string query = "Voices";
  Id select_popup = 0;

  void operator()(Ui& root) {
    paint_window_background(root);
    Ui ui = root.child(root.max_rect().shrink(20));
    ui.set_spacing({10, 12});
    Galley title = ui.layout_text(TextLayout::single("Kit gallery — Ünïcödé, Жук", text_style(TextStyle::Headline), theme(ui).text));
    ui.galley(ui.allocate(title.size).min, title);
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      button_ui(row, KitButton("Export").with_kind(ButtonKind::Primary));
      button_ui(row, KitButton("Cancel"));
      button_ui(row, KitButton("Ghost").with_kind(ButtonKind::Ghost));
      button_ui(row, KitButton("Delete").with_kind(ButtonKind::Danger));
      Shortcut s;
      s.ctrl = true;
      s.key = Key::S;
      button_ui(row, KitButton("Save").with_shortcut(s).with_show_shortcut(true));
      button_ui(row, KitButton::icon_button("\xee\x8c\x8c", "Search"));
    });
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      Toggle t;
      t.on = &on;
      t.label = "Show clicks";
      toggle(row, t);
      Checkbox c;
      c.checked = &checked;
      c.label = "Remember";
      checkbox(row, c);
      Segmented(mode).option(0, "Display").option(1, "Window").option(2, "Area").ui(row);
      badge(row, Badge{"Connected", "", true, feedback::Tone::Success});
      keycaps_ui(row, Keycaps{{"Ctrl", "Shift", "K"}, false});
    });
    Ui search = ui.child(Rect::from_size(ui.cursor(), {300, 40}));
    ui.allocate({300, 28});
    Shortcut k;
    k.ctrl = true;
    k.key = Key::F;
    SearchField sf = search_field(query);
    sf.width = 300;
    sf.focus_shortcut = k;
    search_field_ui(sf, search);
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      auto sel = menu::select(speed);
      sel = menu::select_option(std::move(sel), 1, std::string("Slow"));
      sel = menu::select_option(std::move(sel), 2, std::string("Normal"));
      sel = menu::select_option(std::move(sel), 3, std::string("Fast"));
      menu::select_button_labelled(menu::select_width(std::move(sel), 180), "Choice", row);
      Ui pb = row.child(Rect::from_size({row.cursor().x + 10, row.max_rect().min.y}, {260, 24}));
      feedback::progress_bar_ui(pb, feedback::progress_bar(0.62f).with_label("Exporting").with_width(260));
    });
    SectionHeader h;
    h.title = "Audio";
    h.enabled = &on;
    h.divider = true;
    h.body = [](Ui& b) { menu::heading(b, "Devices"); };
    section_header(h, ui);
  }
};

TEST(Window, ShowsTheKitGalleryOnTheDisplay) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Host host;
  install_with(host, Theme{}, true);
  auto win = Window::open(host, "Kit gallery", {900, 420});
  ASSERT_TRUE(win.has_value()) << win.error().message();
  Gallery g;
  // Open the select menu so that a popup shows too.
  FrameInput in;
  for (int i = 0; i < 4; ++i) {
    in = (*win)->poll();
    in.pointer = {-1e6f, -1e6f};
    in.time = i * 0.5;
    if (i == 3) (*win)->capture_next_frame();
    Ui ui = host.begin_frame(in);
    g(ui);
    host.end_frame();
    (*win)->present(theme_for(host, true).window_bg);
  }
  int w = 0, h = 0;
  std::vector<std::uint8_t> px = (*win)->read_pixels(w, h);
  ASSERT_EQ(w, 900);
  ASSERT_EQ(h, 420);
  // Recordings show it unless the recorder, on the person's settings,
  // leaves it out while it records.
  EXPECT_FALSE(platform::screen::is_excluded_from_capture(std::uint32_t(glfwGetX11Window((*win)->handle()))));
  // The window background, a primary button's accent and light text are all there.
  auto at = [&](int x, int y) { return &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4]; };
  Color bg = theme_for(host, true).window_bg;
  EXPECT_NEAR(at(5, 5)[0], bg.r, 2);
  EXPECT_NEAR(at(5, 5)[2], bg.b, 2);
  int accent = 0, light = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = at(x, y);
      if (p[0] > 200 && p[1] > 100 && p[1] < 170 && p[2] < 130) ++accent;
      if (p[0] > 220 && p[1] > 220 && p[2] > 220) ++light;
    }
  EXPECT_GT(accent, 500);
  EXPECT_GT(light, 200);
  if (const char* dir = std::getenv("PALVORO_UI_GALLERY")) {
    std::string path = std::string(dir) + "/window-gallery.png";
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4), 0) << path;
  }
}


// A click whose press and release reach the window between two frames (a
// quick tap, or a click sent by a script) is seen whole: one frame with the
// button down, the next with it up.
TEST(Window, AQuickClickIsSeenDownThenUp) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  Host host;
  install_with(host, Theme{}, true);
  auto win = Window::open(host, "Quick click", {300, 200});
  ASSERT_TRUE(win.has_value()) << win.error().message();
  glfwSetWindowPos((*win)->handle(), 700, 380);
  for (int i = 0; i < 3; ++i) (void)(*win)->poll(0.05);
  const unsigned long id = glfwGetX11Window((*win)->handle());
  const std::string click = "timeout 10 xdotool windowraise " + std::to_string(id) + " mousemove --window " +
                            std::to_string(id) + " 40 40 click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  // Both events are queued by now; one poll takes them together.
  bool saw_down = false, saw_up_after = false;
  for (int i = 0; i < 20 && !saw_up_after; ++i) {
    FrameInput in = (*win)->poll(0.1);
    if (in.primary_down) saw_down = true;
    else if (saw_down) saw_up_after = true;
  }
  EXPECT_TRUE(saw_down);
  EXPECT_TRUE(saw_up_after);
}

// Two changes of size told between two frames: the window still knows
// where it was before it took the newest size, and nothing older than a
// given placement is answered.
TEST(Window, KnowsWhereItWasBeforeItsNewestSizeAcrossOnePoll) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Host host;
  install_with(host, Theme{}, true);
  auto win = Window::open(host, "Placements", {300, 200});
  ASSERT_TRUE(win.has_value()) << win.error().message();
  for (int i = 0; i < 3; ++i) (void)(*win)->poll(0.05);
  const std::uint64_t before = (*win)->placements_told();
  // Both reach the display before the next poll takes their notices in.
  glfwSetWindowSize((*win)->handle(), 420, 260);
  glfwSetWindowSize((*win)->handle(), 640, 480);
  for (int i = 0; i < 20 && (*win)->size() != std::pair{640, 480}; ++i) (void)(*win)->poll(0.05);
  ASSERT_EQ((*win)->size(), (std::pair{640, 480}));
  const auto was = (*win)->placement_before(640, 480, before);
  ASSERT_TRUE(was);
  EXPECT_EQ(was->width, 420);
  EXPECT_EQ(was->height, 260);
  EXPECT_FALSE((*win)->placement_before(640, 480, (*win)->placements_told())) << "nothing told since";
}

// The same click on a second window whose events the first window's poll
// took in: the second window still sees it down, then up.
TEST(Window, AQuickClickOnASecondWindowIsSeenWhole) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  Host first_host, second_host;
  auto first = Window::open(first_host, "First", {300, 200});
  auto second = Window::open(second_host, "Second", {300, 200});
  ASSERT_TRUE(first.has_value() && second.has_value());
  for (int i = 0; i < 3; ++i) {
    (void)(*first)->poll(0.05);
    (void)(*second)->poll(0);
  }
  // Tests share the display: the second window goes where no other test's
  // window stands and is raised before the click.
  glfwSetWindowPos((*second)->handle(), 760, 420);
  for (int i = 0; i < 3; ++i) (void)(*second)->poll(0.05);
  const unsigned long id = glfwGetX11Window((*second)->handle());
  const std::string click = "timeout 10 xdotool windowraise " + std::to_string(id) + " mousemove --window " +
                            std::to_string(id) + " 40 40 click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  bool saw_down = false, saw_up_after = false;
  for (int i = 0; i < 20 && !saw_up_after; ++i) {
    (void)(*first)->poll(0.1);  // takes in the second window's events too
    FrameInput in = (*second)->poll(0);
    if (in.primary_down) saw_down = true;
    else if (saw_down) saw_up_after = true;
  }
  EXPECT_TRUE(saw_down);
  EXPECT_TRUE(saw_up_after);
}

// Files dragged over a window are seen from the source's first message
// until it leaves, for that window only, and only when files are offered.
TEST(Window, FilesDraggedOverTheWindowAreSeenUntilTheyLeave) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Host target_host, source_host;
  auto target = Window::open(target_host, "Drag target", {300, 200});
  auto source = Window::open(source_host, "Drag source", {120, 80});
  ASSERT_TRUE(target.has_value() && source.has_value());
  const unsigned long to = glfwGetX11Window((*target)->handle());
  const unsigned long from = glfwGetX11Window((*source)->handle());
  using testing::DragMessage;
  // Polls until the window's answer is `hovering` (a round trip each try;
  // the bound only keeps a broken build from hanging).
  auto settles_at = [&](bool hovering) {
    for (int i = 0; i < 40; ++i) {
      (void)(*target)->poll(0.05);
      (void)(*source)->poll(0);
      if ((*target)->files_hovering() == hovering) return true;
    }
    return false;
  };
  EXPECT_FALSE((*target)->files_hovering());
  struct Case {
    const char* name;
    DragMessage message;
    bool files;
    bool hovering;
  } cases[] = {
      {"files come in", DragMessage::Enter, true, true},
      {"they move over it", DragMessage::Position, true, true},
      {"they leave", DragMessage::Leave, true, false},
      {"text comes in", DragMessage::Enter, false, false},
      {"text leaves, files come again", DragMessage::Enter, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.message == DragMessage::Enter && c.hovering) {
      ASSERT_TRUE(testing::send_drag_message(glfwGetX11Display(), to, from, DragMessage::Leave, false));
    }
    ASSERT_TRUE(testing::send_drag_message(glfwGetX11Display(), to, from, c.message, c.files));
    EXPECT_TRUE(settles_at(c.hovering));
    EXPECT_FALSE((*source)->files_hovering());
  }
}

// A frame that asks for the hidden pointer shows no pointer over the window
// (the X server's own pointer picture is blank there); the next frame that
// asks for nothing brings the arrow back.
TEST(Window, TheHiddenPointerShapeShowsNoPointerUntilAnotherIsAsked) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  // The pointer is the display's one: the test moves it on a display of its own.
  auto server = platform::testing::XvfbServer::start();
  if (!server) GTEST_SKIP() << "no private X server: " << server.error().to_string();
  auto cursors = platform::cursor::CursorSource::open();
  if (!cursors) GTEST_SKIP() << "no pointer pictures here: " << cursors.error().message();
  Host host;
  install_with(host, Theme{}, true);
  auto win = Window::open(host, "Hidden pointer", {300, 200});
  ASSERT_TRUE(win.has_value()) << win.error().message();
  glfwSetWindowPos((*win)->handle(), 600, 300);
  for (int i = 0; i < 3; ++i) (void)(*win)->poll(0.05);
  const unsigned long id = glfwGetX11Window((*win)->handle());
  const std::string move = "timeout 10 xdotool windowraise " + std::to_string(id) + " mousemove --window " +
                           std::to_string(id) + " 150 100";
  ASSERT_EQ(std::system(move.c_str()), 0);
  auto show = [&](std::optional<CursorShape> shape) {
    FrameInput in = (*win)->poll(0.02);
    Ui ui = host.begin_frame(in);
    paint_window_background(ui);
    if (shape) host.request_cursor(*shape);
    host.end_frame();
    (*win)->present(theme_for(host, true).window_bg);
    glfwPollEvents();
  };
  // Opaque pixels of the pointer picture the X server shows now.
  auto opaque = [&] {
    auto shape = (*cursors)->current_shape();
    EXPECT_TRUE(shape.has_value());
    if (!shape) return std::size_t(0);
    std::size_t n = 0;
    for (std::size_t i = 3; i < shape->rgba.size(); i += 4) n += shape->rgba[i] != 0;
    return n;
  };
  show(CursorShape::Hidden);
  EXPECT_EQ(glfwGetInputMode((*win)->handle(), GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
  EXPECT_EQ(opaque(), 0u) << "no pointer is drawn over the window";
  show(std::nullopt);
  EXPECT_EQ(glfwGetInputMode((*win)->handle(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
  EXPECT_GT(opaque(), 0u) << "the pointer is back";
  // Hidden again, then straight to another shape.
  show(CursorShape::Hidden);
  show(CursorShape::Hand);
  EXPECT_EQ(glfwGetInputMode((*win)->handle(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
  EXPECT_GT(opaque(), 0u);
}

}  // namespace
}  // namespace palvoro::ui_kit

namespace palvoro::ui_kit {
namespace {

// An animated page: a still panel with text, and two small things that move.
void moving_page(Ui& ui, int frame) {
  ui.fill_rect({{0, 0}, {480, 320}}, 0, Color::rgb(0x1B1412));
  ui.fill_rect({{20, 20}, {460, 120}}, 12, Color::rgb(0xF5F2EE));
  ui.text({40, 50}, "A page that stays while its corner moves", 14, Color::rgb(0x202020));
  const float t = float(frame) / 12;
  ui.circle({60 + 300 * t, 200}, 10 + 4 * t, Color::rgb(0xFF8000), 2, Color::rgb(0xFFFFFF));
  for (int k = 0; k < 5; ++k) {
    const float half = 4 + float((frame + 3 * k) % 7) * 2;
    ui.fill_rect({{400 + 8.0f * k, 280 - half}, {404 + 8.0f * k, 280 + half}}, 2, Color::rgb(0x50A0FF));
  }
}

// Draws a frame three times, each sent to the server and answered: the
// window system may have the window drawn whole while it first shows.
void settle(const std::function<void()>& frame, void* display) {
  for (int i = 0; i < 3; ++i) {
    frame();
    XSync(display, 0);
  }
}

// Frames drawn one after another, each only where it changed, end on the
// same pixels as the last frame drawn whole in a window of its own.
// The pixels a new 480 × 320 window shows after drawing the frames `from`
// to `last` of a page, one after another.
template <typename Page>
std::vector<std::uint8_t> frames_shown(const Page& page, int from, int last) {
  Host host;
  auto win = Window::open(host, "Frames", {480, 320});
  EXPECT_TRUE(win.has_value());
  if (!win) return {};
  for (int f = from; f <= last; ++f) {
    FrameInput in = (*win)->poll();
    in.pointer = {-1e6f, -1e6f};
    if (f == last) (*win)->capture_next_frame();
    Ui ui = host.begin_frame(in);
    page(ui, f);
    host.end_frame();
    (*win)->present(Color::rgb(0x000000));
  }
  int w = 0, h = 0;
  return (*win)->read_pixels(w, h);
}

TEST(Window, AFrameDrawnWhereItChangedMatchesItDrawnWhole) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  constexpr int kLast = 12;
  const auto shown = [](int from) { return frames_shown(moving_page, from, kLast); };
  const std::vector<std::uint8_t> stepped = shown(0), whole = shown(kLast);
  ASSERT_EQ(stepped.size(), std::size_t(480 * 320 * 4));
  ASSERT_EQ(whole.size(), stepped.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) differ += whole[i] != stepped[i];
  EXPECT_EQ(differ, 0u);
}

// A stage: a soft shadow and a rim beneath an opaque picture that changes
// every frame, a translucent badge with a ticking time over the picture and
// a dot moving beside it. The picture is painted as one rectangle, which
// hides what lies beneath it, or as a fan of four triangles, which hides
// nothing as far as the window can tell.
void stage_page(Ui& ui, int frame, bool fan) {
  ui.fill_rect({{0, 0}, {480, 320}}, 0, Color::rgb(0x1B1412));
  const Rect image{{60, 40}, {380, 220}};
  ui.shadow(image, 8, 48, {0, 18}, Color{0, 0, 0, 120});
  ui.fill_rect(image.expand(2), 4, Color{90, 90, 90, 90});
  constexpr int kW = 320, kH = 180;
  std::vector<std::uint8_t> px(std::size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * kW + std::size_t(x)) * 4];
      p[0] = std::uint8_t(x + 9 * frame);
      p[1] = std::uint8_t(y * 2);
      p[2] = std::uint8_t((x / 16 + y / 16 + frame) % 2 ? 200 : 40);
      p[3] = 255;
    }
  const Id id = set_picture(ui.host(), "stage", kW, kH, px, PictureFilter::Nearest);
  if (fan) {
    const Vec2 c = image.center();
    paint_picture(ui, id,
                  {{c, {0.5f, 0.5f}}, {image.min, {0, 0}}, {{image.max.x, image.min.y}, {1, 0}}, {image.max, {1, 1}},
                   {{image.min.x, image.max.y}, {0, 1}}},
                  {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1});
  } else {
    paint_picture(ui, id, image);
  }
  ui.fill_rect({{300, 50}, {372, 80}}, 8, Color{12, 12, 12, 160});
  ui.text({308, 57}, "0:0" + std::to_string(frame % 10) + "." + std::to_string(10 + frame), 12, Color::rgb(0xFFFFFF));
  ui.circle({40 + 20.0f * float(frame), 280}, 8, Color::rgb(0xFF8000));
}

// What lies beneath an opaque picture is left undrawn there, frame after
// frame as the picture changes and in a frame drawn whole: the window shows
// the same pixels as when everything beneath it is drawn.
TEST(Window, WhatAnOpaquePictureHidesIsNotDrawnAndNotMissed) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  constexpr int kLast = 8;
  const auto shown = [](int from, bool fan) {
    return frames_shown([fan](Ui& ui, int f) { stage_page(ui, f, fan); }, from, kLast);
  };
  const std::vector<std::uint8_t> reference = shown(kLast, true);
  ASSERT_EQ(reference.size(), std::size_t(480 * 320 * 4));
  if (const char* dir = std::getenv("PALVORO_UI_GALLERY"))
    stbi_write_png((std::string(dir) + "/window-stage.png").c_str(), 480, 320, 4, reference.data(), 480 * 4);
  for (const auto& [from, name] : {std::pair{0, "stepped"}, std::pair{kLast, "whole"}}) {
    const std::vector<std::uint8_t> covered = shown(from, false);
    ASSERT_EQ(covered.size(), reference.size()) << name;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) differ += std::abs(int(reference[i]) - int(covered[i])) > 1;
    EXPECT_EQ(differ, 0u) << name;
  }
}

// Damage on one window as another client sees it.
class DamageWatch {
 public:
  explicit DamageWatch(std::uint32_t window) {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
    if (!ext || !ext->present) return;
    event_ = ext->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    xcb_damage_create(c_, xcb_generate_id(c_), window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    ok_ = true;
  }
  ~DamageWatch() { xcb_disconnect(c_); }
  bool ok() const { return ok_; }
  // The rectangles drawn on the window since the last call, once the
  // program's connection has been processed to its end.
  std::vector<Rect> drawn(void* program_display) {
    XSync(program_display, 0);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    std::vector<Rect> out;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
      if ((ev->response_type & 0x7f) == event_) {
        const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
        out.push_back(Rect::from_size({float(d->area.x), float(d->area.y)}, {float(d->area.width), float(d->area.height)}));
      }
      free(ev);
    }
    return out;
  }
  // The window's pixels on the display, RGBA rows top first.
  std::vector<std::uint8_t> shown(std::uint32_t window, int w, int h) {
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, std::uint16_t(w), std::uint16_t(h), ~0u), nullptr);
    std::vector<std::uint8_t> out;
    if (!r) return out;
    if (xcb_get_image_data_length(r) >= w * h * 4) {
      const std::uint8_t* bgrx = xcb_get_image_data(r);
      out.resize(std::size_t(w) * std::size_t(h) * 4);
      for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i) {
        out[i * 4] = bgrx[i * 4 + 2];
        out[i * 4 + 1] = bgrx[i * 4 + 1];
        out[i * 4 + 2] = bgrx[i * 4];
        out[i * 4 + 3] = 255;
      }
    }
    free(r);
    return out;
  }

 private:
  xcb_connection_t* c_ = nullptr;
  std::uint8_t event_ = 0;
  bool ok_ = false;
};

// A frame that paints what the one before painted sends nothing to the
// display; one that changed a few small things sends only those (where the
// window is drawn on the processor), and the display shows what was drawn.
TEST(Window, AFrameThatChangedNothingSendsNothing) {
  // The window's pixels and damage are read from the display: on a display
  // of its own, no other test's window covers it.
  auto server = platform::testing::XvfbServer::start();
  if (!server) GTEST_SKIP() << "no private X server: " << server.error().to_string();
  Host host;
  auto win = Window::open(host, "Still", {480, 320});
  ASSERT_TRUE(win.has_value()) << win.error().message();
  const auto x_window = std::uint32_t(glfwGetX11Window((*win)->handle()));
  void* display = glfwGetX11Display();
  const auto frame = [&](int f, bool capture = false) {
    FrameInput in = (*win)->poll();
    in.pointer = {-1e6f, -1e6f};
    if (capture) (*win)->capture_next_frame();
    Ui ui = host.begin_frame(in);
    moving_page(ui, f);
    host.end_frame();
    (*win)->present(Color::rgb(0x000000));
  };
  // Shown, and drawn again after whatever the window system uncovered.
  settle([&] { frame(0); }, display);
  DamageWatch watch(x_window);
  if (!watch.ok()) GTEST_SKIP() << "the display has no damage extension";
  // The new damage object reports the whole window once.
  (void)watch.drawn(display);
  frame(0);
  EXPECT_TRUE(watch.drawn(display).empty());

  const std::uint64_t puts = (*win)->area_puts();
  frame(1, true);
  const std::vector<Rect> drawn = watch.drawn(display);
  ASSERT_FALSE(drawn.empty());
  if ((*win)->area_puts() > puts) {
    float area = 0;
    for (const Rect& r : drawn) area += r.width() * r.height();
    EXPECT_LT(area, 0.25f * 480 * 320);
  }
  int w = 0, h = 0;
  const std::vector<std::uint8_t> drawn_pixels = (*win)->read_pixels(w, h);
  const std::vector<std::uint8_t> on_display = watch.shown(x_window, w, h);
  ASSERT_EQ(on_display.size(), drawn_pixels.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < on_display.size(); i += 4)
    differ += on_display[i] != drawn_pixels[i] || on_display[i + 1] != drawn_pixels[i + 1] ||
              on_display[i + 2] != drawn_pixels[i + 2];
  EXPECT_EQ(differ, 0u);
}


// A label that stays and a field's typed text, in the kit's own fonts.
void typed_page(Ui& ui, std::string_view typed) {
  ui.fill_rect({{0, 0}, {480, 320}}, 0, Color::rgb(0x1B1412));
  ui.text({20, 20}, "A label that stays as it is", FontChoice{FontFamily::SemiBold, 15}, Color::rgb(0xF0F0F0));
  ui.fill_rect({{20, 200}, {300, 232}}, 6, Color::rgb(0x303030));
  ui.text({30, 208}, typed, FontChoice{FontFamily::Proportional, 13}, Color::rgb(0xFFFFFF));
}

// A host with the kit's own fonts and `characters` baked from the start, in
// a 480 × 320 window.
struct TypedWindow {
  BuiltFonts fonts = build_fonts(true);
  Host host;
  std::unique_ptr<Window> win;
  explicit TypedWindow(std::u32string_view characters = {}) {
    if (!fonts.definitions.fonts.count("inter-400")) return;
    host.prepare_fonts({}, characters);
    host.set_fonts(fonts.definitions);
    if (auto w = Window::open(host, "Typed", {480, 320})) win = std::move(*w);
  }
  std::vector<std::uint8_t> frame(std::string_view typed, bool capture = false) {
    FrameInput in = win->poll();
    in.pointer = {-1e6f, -1e6f};
    if (capture) win->capture_next_frame();
    Ui ui = host.begin_frame(in);
    typed_page(ui, typed);
    host.end_frame();
    win->present(Color::rgb(0x000000));
    int w = 0, h = 0;
    return capture ? win->read_pixels(w, h) : std::vector<std::uint8_t>{};
  }
};

// A character typed for the first time adds its glyph to the font texture
// beside the others: the frame that shows it uploads that glyph alone and
// sends only the field's text, and the window shows what a window that had
// the glyph from the start shows, everything else as it was. Faces too many
// for the texture's room make it grow: that frame is drawn and sent whole,
// and shows the same.
TEST(Window, AGlyphMetForTheFirstTimeSendsOnlyTheTextThatShowsIt) {
  auto server = platform::testing::XvfbServer::start();
  if (!server) GTEST_SKIP() << "no private X server: " << server.error().to_string();
  TypedWindow t;
  if (!t.fonts.definitions.fonts.count("inter-400")) GTEST_SKIP() << "inter-400 was not found when building";
  ASSERT_TRUE(t.win);
  void* display = glfwGetX11Display();
  const auto x_window = std::uint32_t(glfwGetX11Window(t.win->handle()));
  settle([&] { t.frame("Typed so far"); }, display);
  const std::vector<std::uint8_t> before = t.frame("Typed so far", true);
  DamageWatch watch(x_window);
  if (!watch.ok()) GTEST_SKIP() << "the display has no damage extension";
  (void)watch.drawn(display);

  const std::uint64_t whole = t.win->font_whole_uploads(), part = t.win->font_part_uploads();
  const std::string typed = "Typed so far \u221e";
  t.frame(typed);  // met: shown without it, and its bake asked for
  (void)watch.drawn(display);
  const std::uint64_t puts = t.win->area_puts();
  const std::vector<std::uint8_t> after = t.frame(typed, true);  // baked before this frame
  EXPECT_EQ(t.win->font_whole_uploads(), whole);
  EXPECT_EQ(t.win->font_part_uploads(), part + 1);
  const std::vector<Rect> sent = watch.drawn(display);
  ASSERT_FALSE(sent.empty()) << "the new glyph was not sent";
  const Rect field{{18, 198}, {302, 234}};
  // Drawn on the processor, the window puts the areas it drew on the display.
  if (t.win->draws_on_processor()) {
    EXPECT_GT(t.win->area_puts(), puts) << "the window was sent whole";
    for (const Rect& r : sent) {
      EXPECT_TRUE(r.min.x >= field.min.x && r.min.y >= field.min.y && r.max.x <= field.max.x && r.max.y <= field.max.y)
          << "sent " << r.min.x << "," << r.min.y << " – " << r.max.x << "," << r.max.y;
    }
  }

  ASSERT_EQ(after.size(), before.size());
  std::size_t changed_outside = 0, changed_inside = 0;
  for (std::size_t i = 0; i < after.size(); i += 4) {
    const float x = float(i / 4 % 480), y = float(i / 4 / 480);
    const bool inside = x >= field.min.x && y >= field.min.y && x < field.max.x && y < field.max.y;
    (inside ? changed_inside : changed_outside) += after[i] != before[i] || after[i + 1] != before[i + 1] ||
                                                   after[i + 2] != before[i + 2];
  }
  EXPECT_EQ(changed_outside, 0u);
  EXPECT_GT(changed_inside, 10u);
  std::vector<std::uint8_t> from_the_start;
  {
    TypedWindow had(U"\u221e");
    ASSERT_TRUE(had.win);
    settle([&] { had.frame(typed); }, display);
    from_the_start = had.frame(typed, true);
  }
  EXPECT_TRUE(after == from_the_start) << "the glyph added differs from the glyph baked with the rest";
  if (const char* dir = std::getenv("PALVORO_UI_GALLERY")) {
    stbi_write_png((std::string(dir) + "/window-typed.png").c_str(), 480, 320, 4, after.data(), 480 * 4);
    stbi_write_png((std::string(dir) + "/window-typed-before.png").c_str(), 480, 320, 4, before.data(), 480 * 4);
    stbi_write_png((std::string(dir) + "/window-typed-start.png").c_str(), 480, 320, 4, from_the_start.data(), 480 * 4);
  }

  const FontChoice large[] = {{FontFamily::Proportional, 64}, {FontFamily::Proportional, 80},
                              {FontFamily::Proportional, 96}, {FontFamily::Bold, 96}, {FontFamily::ExtraBold, 120}};
  t.host.prepare_fonts(large);
  (void)watch.drawn(display);
  EXPECT_TRUE(t.frame(typed, true) == after) << "drawn from the grown texture";
  EXPECT_EQ(t.win->font_whole_uploads(), whole + 1);
  float area = 0;
  for (const Rect& r : watch.drawn(display)) area += r.width() * r.height();
  EXPECT_GE(area, 480.0f * 320.0f) << "a grown texture is drawn and sent whole";
}

// A picture drawn in another context of the group (a texture lent by name)
// is painted again when its owner sets it again after a draw, and not in a
// frame where it was not set: a still preview costs the window nothing.
// The frame drawn after the texels (10, 8) – (20, 16) of the 64 × 48
// picture shown at `where` turned green and the picture was set again with
// that part: only the part (and the reach of its filtering) is sent, the
// square shows, and the window shows what it shows once `set_whole` has set
// the picture again without a part and the next frame drew it whole.
template <class Frame, class SetWhole>
void expect_drawn_in_part(Window& win, DamageWatch& watch, void* display, const Rect& where, Frame frame,
                          SetWhole set_whole) {
  win.capture_next_frame();
  frame();
  const Rect part{{where.min.x + 10 - 3, where.min.y + 8 - 3}, {where.min.x + 20 + 3, where.min.y + 16 + 3}};
  const std::vector<Rect> sent = watch.drawn(display);
  ASSERT_FALSE(sent.empty()) << "the changed part was not sent";
  for (const Rect& r : sent)
    EXPECT_TRUE(r.min.x >= part.min.x && r.min.y >= part.min.y && r.max.x <= part.max.x && r.max.y <= part.max.y)
        << "sent " << r.min.x << "," << r.min.y << " – " << r.max.x << "," << r.max.y;
  int w = 0, h = 0;
  const std::vector<std::uint8_t> in_part = win.read_pixels(w, h);
  set_whole();
  win.capture_next_frame();
  frame();
  int w2 = 0, h2 = 0;
  const std::vector<std::uint8_t> whole = win.read_pixels(w2, h2);
  ASSERT_EQ(w, w2);
  ASSERT_EQ(h, h2);
  ASSERT_FALSE(whole.empty());
  EXPECT_TRUE(in_part == whole) << "the window drawn in part differs from the whole picture";
  const std::size_t at = (std::size_t(where.min.y + 12) * std::size_t(w) + std::size_t(where.min.x + 15)) * 4;
  EXPECT_EQ(in_part[at], 0);
  EXPECT_EQ(in_part[at + 1], 255);
}

constexpr unsigned kTexture2D = 0x0DE1, kRgba = 0x1908, kUnsignedByte = 0x1401;

// The GL calls the lent-texture tests make, looked up once a window's
// context is there.
struct TextureCalls {
  using GenTextures = void (*)(int, unsigned*);
  using BindTexture = void (*)(unsigned, unsigned);
  using TexImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
  GenTextures gen = reinterpret_cast<GenTextures>(glfwGetProcAddress("glGenTextures"));
  BindTexture bind = reinterpret_cast<BindTexture>(glfwGetProcAddress("glBindTexture"));
  TexImage2D image = reinterpret_cast<TexImage2D>(glfwGetProcAddress("glTexImage2D"));
  bool found() const { return gen && bind && image; }
};

TEST(Window, ALentPictureIsSentAgainOnlyWhenItIsSetAgain) {
  auto server = platform::testing::XvfbServer::start();
  if (!server) GTEST_SKIP() << "no private X server: " << server.error().to_string();
  Host host;
  auto win = Window::open(host, "Lent picture", {320, 240});
  ASSERT_TRUE(win.has_value()) << win.error().message();
  const auto x_window = std::uint32_t(glfwGetX11Window((*win)->handle()));
  void* display = glfwGetX11Display();
  const TextureCalls gl;
  ASSERT_TRUE(gl.found());
  unsigned texture = 0;
  glfwMakeContextCurrent((*win)->handle());
  gl.gen(1, &texture);
  gl.bind(kTexture2D, texture);
  std::vector<std::uint8_t> red(64 * 48 * 4);
  for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
  gl.image(kTexture2D, 0, int(kRgba), 64, 48, 0, kRgba, kUnsignedByte, red.data());
  const Id picture = set_gl_picture(host, "lent", 64, 48, texture, nullptr);
  ASSERT_NE(picture, 0u);
  const Rect where = Rect::from_size({40, 40}, {64, 48});
  const auto frame = [&] {
    FrameInput in = (*win)->poll();
    in.pointer = {-1e6f, -1e6f};
    Ui ui = host.begin_frame(in);
    paint_picture(ui, picture, where);
    host.end_frame();
    (*win)->present(Color::rgb(0x000000));
  };
  settle([&] { frame(); }, display);
  DamageWatch watch(x_window);
  if (!watch.ok()) GTEST_SKIP() << "the display has no damage extension";
  (void)watch.drawn(display);
  frame();
  EXPECT_TRUE(watch.drawn(display).empty()) << "a lent picture not set again was sent again";

  ASSERT_NE(set_gl_picture(host, "lent", 64, 48, texture, nullptr), 0u);
  frame();
  const std::vector<Rect> drawn = watch.drawn(display);
  ASSERT_FALSE(drawn.empty()) << "a lent picture set again was not sent";
  bool covers = false;
  for (const Rect& r : drawn)
    covers = covers || (r.min.x <= where.min.x && r.min.y <= where.min.y && r.max.x >= where.max.x &&
                        r.max.y >= where.max.y);
  EXPECT_TRUE(covers);

  // Changed in part, and said so: only that part is sent, and the window
  // shows what a whole redraw shows.
  using TexSubImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
  const auto sub_image = reinterpret_cast<TexSubImage2D>(glfwGetProcAddress("glTexSubImage2D"));
  ASSERT_TRUE(sub_image);
  frame();
  (void)watch.drawn(display);
  std::vector<std::uint8_t> green(10 * 8 * 4);
  for (std::size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  glfwMakeContextCurrent((*win)->handle());
  gl.bind(kTexture2D, texture);
  sub_image(kTexture2D, 0, 10, 8, 10, 8, kRgba, kUnsignedByte, green.data());
  ASSERT_NE(set_gl_picture(host, "lent", 64, 48, texture, nullptr, PictureRect{10, 8, 20, 16}), 0u);
  expect_drawn_in_part(**win, watch, display, where, frame,
                       [&] { ASSERT_NE(set_gl_picture(host, "lent", 64, 48, texture, nullptr), 0u); });
}

// Pixels set again with the part that changed: only that part is uploaded
// and sent, and the window shows what a whole redraw shows.
TEST(Window, PixelsChangedInPartAreSentInPartAndMatchAWholeRedraw) {
  auto server = platform::testing::XvfbServer::start();
  if (!server) GTEST_SKIP() << "no private X server: " << server.error().to_string();
  Host host;
  auto win = Window::open(host, "Pixels in part", {320, 240});
  ASSERT_TRUE(win.has_value()) << win.error().message();
  const auto x_window = std::uint32_t(glfwGetX11Window((*win)->handle()));
  void* display = glfwGetX11Display();
  std::vector<std::uint8_t> px(64 * 48 * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = std::uint8_t(i / 4 % 64 * 4), px[i + 2] = 90, px[i + 3] = 255;
  const Id picture = set_picture(host, "pixels", 64, 48, px);
  ASSERT_NE(picture, 0u);
  const Rect where = Rect::from_size({40, 40}, {64, 48});
  const auto frame = [&] {
    FrameInput in = (*win)->poll();
    in.pointer = {-1e6f, -1e6f};
    Ui ui = host.begin_frame(in);
    ui.fill_rect({{0, 0}, {320, 240}}, 0, Color::rgb(0x203040));
    paint_picture(ui, picture, where);
    host.end_frame();
    (*win)->capture_next_frame();
    (*win)->present(Color::rgb(0x000000));
  };
  settle([&] { frame(); }, display);
  DamageWatch watch(x_window);
  if (!watch.ok()) GTEST_SKIP() << "the display has no damage extension";
  (void)watch.drawn(display);
  // A green square at texels (10, 8) – (20, 16).
  for (int y = 8; y < 16; ++y)
    for (int x = 10; x < 20; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * 64 + std::size_t(x)) * 4];
      p[0] = 0, p[1] = 255, p[2] = 0;
    }
  ASSERT_NE(set_picture(host, "pixels", 64, 48, px, PictureFilter::Linear, PictureRect{10, 8, 20, 16}), 0u);
  expect_drawn_in_part(**win, watch, display, where, frame,
                       [&] { ASSERT_NE(set_picture(host, "pixels", 64, 48, px), 0u); });
}

// A 480 × 320 window on a private X server, drawn on the processor, for the
// tests of pictures put from their own pixels.
struct ProcessorWindow {
  Result<std::unique_ptr<platform::testing::XvfbServer>> server;
  Host host;
  Result<std::unique_ptr<Window>> win;
  std::uint32_t x_window = 0;
  void* display = nullptr;
};

// Opens `w`; why the test is skipped when it cannot be (a window that does
// not open fails the test as well).
std::optional<std::string> open_processor_window(ProcessorWindow& w, const std::string& title) {
  w.server = platform::testing::XvfbServer::start();
  if (!w.server) return "no private X server: " + w.server.error().to_string();
  w.win = Window::open(w.host, title, {480, 320});
  if (!w.win) {
    ADD_FAILURE() << w.win.error().message();
    return "the window did not open";
  }
  if (!(*w.win)->draws_on_processor()) return "the window is not drawn on the processor";
  w.x_window = std::uint32_t(glfwGetX11Window((*w.win)->handle()));
  w.display = glfwGetX11Display();
  return std::nullopt;
}

// A lent picture that comes with its texels in memory shared with the X
// server, shown texel for pixel and with nothing over it, is put on the
// display from there: only its own rectangle is sent for it (not a pixel
// around), and the display shows what drawing it shows. With a badge over
// it, shown at another size or letting what lies beneath show through, it
// is drawn as before.
TEST(Window, ALentPictureWithItsPixelsIsPutFromThemAsItWouldBeDrawn) {
  ProcessorWindow pw;
  if (const std::optional<std::string> skip = open_processor_window(pw, "Lent pixels")) GTEST_SKIP() << *skip;
  Host& host = pw.host;
  auto& win = pw.win;
  const std::uint32_t x_window = pw.x_window;
  void* display = pw.display;
  const TextureCalls gl;
  ASSERT_TRUE(gl.found());
  constexpr int kW = 160, kH = 120;
  unsigned texture = 0;
  glfwMakeContextCurrent((*win)->handle());
  gl.gen(1, &texture);
  const Rect where = Rect::from_size({60, 40}, {float(kW), float(kH)});
  // Frame `f`'s picture, drawn into the texture and, blue first, into
  // memory the server can read.
  const auto set_frame_picture = [&](int f, bool with_pixels, std::uint8_t alpha = 255) {
    std::vector<std::uint8_t> rgba(std::size_t(kW) * kH * 4);
    std::shared_ptr<ServerPixels> pixels = with_pixels ? ServerPixels::make(kW, kH) : nullptr;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::size_t at = (std::size_t(y) * kW + std::size_t(x)) * 4;
        const std::uint8_t r = std::uint8_t(x * 3 + f * 7), g = std::uint8_t(y * 2), b = std::uint8_t(x + y + 40 * f);
        rgba[at] = r, rgba[at + 1] = g, rgba[at + 2] = b, rgba[at + 3] = alpha;
        if (pixels) pixels->data()[at] = b, pixels->data()[at + 1] = g, pixels->data()[at + 2] = r, pixels->data()[at + 3] = alpha;
      }
    if (pixels) pixels->find_opaque();
    glfwMakeContextCurrent((*win)->handle());
    gl.bind(kTexture2D, texture);
    gl.image(kTexture2D, 0, int(kRgba), kW, kH, 0, kRgba, kUnsignedByte, rgba.data());
    ASSERT_NE(set_gl_picture(host, "lent", kW, kH, texture, nullptr, std::nullopt, pixels), 0u);
  };
  struct Case {
    const char* what;
    bool badge = false;
    Rect at;
    bool put_from_pixels = true;
    std::uint8_t alpha = 255;
  };
  const Case cases[] = {
      {"shown whole", false, where, true},
      {"a badge over it", true, where, false},
      {"shown larger", false, Rect::from_size(where.min, {kW + 20.0f, kH + 15.0f}), false},
      {"see-through", false, where, false, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto frame = [&](int f, bool capture = false) {
      FrameInput in = (*win)->poll();
      in.pointer = {-1e6f, -1e6f};
      if (capture) (*win)->capture_next_frame();
      Ui ui = host.begin_frame(in);
      ui.fill_rect({{0, 0}, {480, 320}}, 0, Color::rgb(0x1B1412));
      ui.stroke_rect(c.at.expand(0.5f), 6, 1, Color::rgb(0x808080));
      paint_picture(ui, picture_id("lent"), c.at);
      if (c.badge) ui.fill_rect(Rect::from_size({c.at.min.x + 8, c.at.min.y + 8}, {40, 20}), 4, Color{12, 12, 12, 160});
      ui.circle({300 + 10.0f * float(f % 8), 280}, 8, Color::rgb(0xFF8000));
      host.end_frame();
      (*win)->present(Color::rgb(0x000000));
    };
    set_frame_picture(0, true, c.alpha);
    settle([&] { frame(0); }, display);
    DamageWatch watch(x_window);
    if (!watch.ok()) GTEST_SKIP() << "the display has no damage extension";
    (void)watch.drawn(display);
    for (int f = 1; f <= 3; ++f) {
      SCOPED_TRACE(f);
      // A frame the window system made the window draw whole (it uncovered
      // it on a busy machine) is drawn again.
      bool put = false;
      std::vector<Rect> sent;
      for (int attempt = 0; attempt < 3 && !put; ++attempt) {
        (void)watch.drawn(display);
        set_frame_picture(f, true, c.alpha);
        const std::uint64_t puts = (*win)->picture_puts();
        frame(f);
        put = (*win)->picture_puts() > puts;
        sent = watch.drawn(display);
        if (!c.put_from_pixels) break;
      }
      EXPECT_EQ(put, c.put_from_pixels);
      if (c.put_from_pixels) {
        // The picture's rectangle and the dot's corner, nothing in between.
        for (const Rect& r : sent) {
          const bool in_picture = r.min.x >= where.min.x && r.min.y >= where.min.y && r.max.x <= where.max.x &&
                                  r.max.y <= where.max.y;
          EXPECT_TRUE(in_picture || r.min.y >= 260) << r.min.x << "," << r.min.y << " – " << r.max.x << "," << r.max.y;
        }
      }
      const std::vector<std::uint8_t> on_display = watch.shown(x_window, 480, 320);
      // The same frame again, drawn whole and read back.
      set_frame_picture(f, false, c.alpha);
      frame(f, true);
      int w = 0, h = 0;
      const std::vector<std::uint8_t> drawn = (*win)->read_pixels(w, h);
      ASSERT_EQ(on_display.size(), drawn.size());
      std::size_t differ = 0;
      for (std::size_t i = 0; i < drawn.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k) differ += std::abs(int(on_display[i + k]) - int(drawn[i + k])) > 1;
      EXPECT_EQ(differ, 0u);
      (void)watch.drawn(display);
    }
  }
}

// A picture that comes as pixels alone goes to the display from them while
// nothing is drawn over it; once something is, the window draws it from its
// texture, which must hold the newest pixels by then, not those of the last
// frame it drew.
TEST(Window, APictureOfPixelsAloneIsDrawnWithItsNewestPixelsOnceSomethingCoversIt) {
  ProcessorWindow pw;
  if (const std::optional<std::string> skip = open_processor_window(pw, "Pixels alone")) GTEST_SKIP() << *skip;
  constexpr int kW = 160, kH = 120;
  const Rect where = Rect::from_size({60, 40}, {float(kW), float(kH)});
  const auto set_frame_picture = [&](int f) {
    std::shared_ptr<ServerPixels> pixels = ServerPixels::make(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        std::uint8_t* at = pixels->data() + (std::size_t(y) * kW + std::size_t(x)) * 4;
        at[0] = std::uint8_t(x + y + 40 * f), at[1] = std::uint8_t(y * 2), at[2] = std::uint8_t(x * 3 + f * 7), at[3] = 255;
      }
    pixels->find_opaque();
    ASSERT_NE(set_shared_picture(pw.host, "alone", pixels), 0u);
  };
  const auto frame = [&](bool badge, bool capture = false) {
    FrameInput in = (*pw.win)->poll();
    in.pointer = {-1e6f, -1e6f};
    if (capture) (*pw.win)->capture_next_frame();
    Ui ui = pw.host.begin_frame(in);
    ui.fill_rect({{0, 0}, {480, 320}}, 0, Color::rgb(0x1B1412));
    paint_picture(ui, picture_id("alone"), where);
    if (badge) ui.fill_rect(Rect::from_size({where.min.x + 8, where.min.y + 8}, {40, 20}), 4, Color{12, 12, 12, 160});
    pw.host.end_frame();
    (*pw.win)->present(Color::rgb(0x000000));
  };
  set_frame_picture(0);
  settle([&] { frame(false); }, pw.display);
  DamageWatch watch(pw.x_window);
  if (!watch.ok()) GTEST_SKIP() << "the display has no damage extension";
  // Pictures put from their pixels, frame after frame (one the window
  // system made it draw whole is drawn again).
  for (int f = 1; f <= 3; ++f) {
    bool put = false;
    for (int attempt = 0; attempt < 3 && !put; ++attempt) {
      set_frame_picture(f);
      const std::uint64_t puts = (*pw.win)->picture_puts();
      frame(false);
      put = (*pw.win)->picture_puts() > puts;
    }
    EXPECT_TRUE(put) << f;
  }
  XSync(pw.display, 0);
  (void)watch.drawn(pw.display);
  // Then a badge comes over the newest picture: drawn, not put.
  set_frame_picture(4);
  const std::uint64_t puts = (*pw.win)->picture_puts();
  frame(true);
  EXPECT_EQ((*pw.win)->picture_puts(), puts);
  (void)watch.drawn(pw.display);
  const std::vector<std::uint8_t> on_display = watch.shown(pw.x_window, 480, 320);
  // Around the badge the display holds the newest picture's own pixels.
  const Rect badge = Rect::from_size({where.min.x + 6, where.min.y + 6}, {44, 24});
  std::size_t differ = 0, looked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float dx = where.min.x + float(x), dy = where.min.y + float(y);
      if (dx >= badge.min.x && dx < badge.max.x && dy >= badge.min.y && dy < badge.max.y) continue;
      const std::uint8_t* at = on_display.data() + (std::size_t(dy) * 480 + std::size_t(dx)) * 4;
      const int want[3] = {std::uint8_t(x * 3 + 4 * 7), std::uint8_t(y * 2), std::uint8_t(x + y + 40 * 4)};
      ++looked;
      for (int k = 0; k < 3; ++k) differ += std::abs(int(at[k]) - want[k]) > 1;
    }
  EXPECT_GT(looked, 0u);
  EXPECT_EQ(differ, 0u) << "of " << looked << " pixels around the badge";
}

}  // namespace
}  // namespace palvoro::ui_kit
