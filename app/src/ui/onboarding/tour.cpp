/*
 * Draws a video tour in immediate mode: a preview card, and a player page with a picture area,
 * scrub bar, control row and chapter column. Input never changes playback here; it appends
 * TourCommand values to the caller's vector, and the next TourStatus passed in shows their effect.
 * Within a frame, page() settles the load state and size first, then the picture area, then the
 * scrub bar, whose returned time feeds both the clock and the highlighted chapter. What must
 * outlast a frame, such as textures, scroll offset, scrub preview and last click time, is kept in
 * the Host under ids.
 */
#include "app/src/ui/onboarding/tour.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/src/ui/onboarding/text.h"
#include "app/src/ui/onboarding/tour_pictures.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::onboarding::tour {

using ui_kit::AccessNode;
using ui_kit::animate_bool_eased;
using ui_kit::button_ui;
using ui_kit::ButtonKind;
using ui_kit::ButtonSize;
using ui_kit::Color;
namespace feedback = ui_kit::feedback;
using ui_kit::Filter;
using ui_kit::find_texture;
using ui_kit::font;
using ui_kit::FontChoice;
using ui_kit::FrameInput;
using ui_kit::Galley;
using ui_kit::Host;
using ui_kit::Id;
using ui_kit::Key;
using ui_kit::KitButton;
using ui_kit::make_id;
using ui_kit::mono_font;
using ui_kit::paint_convex;
using ui_kit::paint_focus_ring;
using ui_kit::paint_shadow;
using ui_kit::paint_text;
using ui_kit::paint_text_centered;
using ui_kit::paint_texture;
using ui_kit::Palette;
using ui_kit::premultiply;
using ui_kit::Rect;
using ui_kit::Response;
using ui_kit::Role;
using ui_kit::Sense;
using ui_kit::TextLayout;
using ui_kit::Texture;
using ui_kit::theme;
using ui_kit::Ui;
using ui_kit::Vec2;
using ui_kit::Wrap;

// Starts are in seconds and must stay in ascending order from 0: chapter_at() keeps the last start
// that has been reached, and the scrub bar draws no tick for the first entry. Pictures are chosen
// by index, so reordering rows also changes which drawing goes with which title.
const std::array<Chapter, 9> TOUR_CHAPTERS{{
    {"Welcome", 0},
    {"Record it", 15},
    {"Zooms on your clicks", 44},
    {"Backgrounds", 61},
    {"Callouts written for you", 67},
    {"A voice-over, or your own voice", 83},
    {"Export and share", 99},
    {"An AI presenter", 115},
    {"Let your coding agent drive", 122},
}};

namespace {

// These are UTF-8 bytes of private-use code points, so they show as icons only through a font that
// carries them.
constexpr const char* kPlay = "\xee\x8f\x90";         // U+E3D0
constexpr const char* kPause = "\xee\x8e\x9e";        // U+E39E
constexpr const char* kFullScreen = "\xee\x87\x90";   // U+E1D0
constexpr const char* kFloat = "\xee\x99\x8c";        // U+E64C
constexpr const char* kBringBack = "\xee\x97\x9e";    // U+E5DE
constexpr const char* kWarning = "\xee\x93\xa2";      // U+E4E2
const Color kControlText = Color::rgb(0xF7F5F2);
// Premultiplied, so this is white at 22/255, about 9% opacity, and not a dark grey.
const Color kHoverFill{22, 22, 22, 22};

// Passes the channels through without premultiplying, so a translucent colour must be given with
// its channels already scaled by alpha.
Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }

// The pictures are painted as meshes on their texel centres, so they are
// kept at a size that looks right in their largest rect on screen.
constexpr int kPosterTexels = 160;
// Gives a 64 × 36 texture for the 76 × 43 chapter thumbnails.
constexpr int kThumbTexels = 64;

// The picture `chapter` (-1 the poster), drawn once at twice the texel
// grid and kept as a texture.
const Texture& picture_texture(Host& host, std::string_view which, int chapter, int texels_wide) {
  // The id comes from `which` alone, not from the chapter or size, so each picture needs its own
  // name ("poster", "chapter-3"). Two pictures sharing a name would share the first one's texture.
  Id id = make_id(which, make_id("tour-picture"));
  if (const Texture* t = find_texture(host, id)) return *t;
  // For the poster's 160 texels this draws 320 × 180, and the filter below halves it to 160 × 90.
  Picture pic = drawn_picture(chapter, 2 * texels_wide, int(std::lround(2 * texels_wide * 9.0 / 16)));
  // A failed drawing comes back as a single black pixel. Taking the smaller width then gives a 1 ×
  // 1 texture instead of enlarging it, and the height is held to at least 1.
  int w = std::min(pic.width, texels_wide);
  int h = std::max(1, int(std::lround(double(pic.height) * w / pic.width)));
  // A box filter down to the texel grid; premultiplied as the kit stores colours.
  return ui_kit::cached_texture(host, id, 0, w, h, Filter::Linear, Wrap::Clamp, [&](int x, int y) {
    // Texel x covers the source columns that map onto it: going from 320 to 160, x = 5 averages
    // columns 10 and 11. The max keeps at least one column in the box, so n can't be zero in the
    // division below.
    int x0 = x * pic.width / w, x1 = std::max(x0 + 1, (x + 1) * pic.width / w);
    int y0 = y * pic.height / h, y1 = std::max(y0 + 1, (y + 1) * pic.height / h);
    unsigned sum[4] = {0, 0, 0, 0}, n = 0;
    for (int yy = y0; yy < y1; ++yy)
      for (int xx = x0; xx < x1; ++xx) {
        const std::uint8_t* px = &pic.rgba[(std::size_t(yy) * std::size_t(pic.width) + std::size_t(xx)) * 4];
        for (int c = 0; c < 4; ++c) sum[c] += px[c];
        ++n;
      }
    return premultiply(std::uint8_t(sum[0] / n), std::uint8_t(sum[1] / n), std::uint8_t(sum[2] / n),
                       std::uint8_t(sum[3] / n));
  });
}

void paint_texture_top_rounded(Ui& ui, Rect rect, float radius, const Texture& tex, Color tint) {
  // A radius over half the shorter side would make the band below taller than the rect, so it is
  // capped first.
  radius = std::min(radius, std::min(rect.width(), rect.height()) / 2);
  if (radius <= 0) {
    paint_texture(ui, rect, 0, tex, {0, 0}, {1, 1}, tint);
    return;
  }
  // The rounded top band, then the square rest below it.
  float band = radius * 2;
  float v = band / rect.height();
  paint_texture(ui, {rect.min, {rect.max.x, rect.min.y + band}}, radius, tex, {0, 0}, {1, v}, tint);
  // Starts one radius down, inside the band, to cover its rounded lower corners. Starting the
  // texture at v / 2 keeps the image aligned: at height 180 and radius 12 the band is 24 high, v
  // is 0.133, and this part begins at 0.067, which is 12 / 180. The overlap is drawn twice, so the
  // picture has to be opaque.
  paint_texture(ui, {{rect.min.x, rect.min.y + radius}, rect.max}, 0, tex, {0, v / 2}, {1, 1}, tint);
}

// The chapter list's scroll: its offset and the rows' height last frame.
struct ChapterScroll {
  float offset = 0;
  // Known only after the rows are laid out, so the scroll limit lags by one frame; at 0, on the
  // first frame, the offset is held at the top.
  float content = 0;
};

}  // namespace

int chapter_at(double seconds) {
  // The tolerance lets a position that lands just short of a start count as that chapter: 14.995
  // gives chapter 1, 14.98 still gives 0. Negative times and NaN fall through to chapter 0.
  double u = seconds + 0.01;
  int index = 0;
  for (std::size_t i = 0; i < TOUR_CHAPTERS.size(); ++i)
    if (TOUR_CHAPTERS[i].start <= u) index = int(i);
  return index;
}

std::string clock_text(double seconds) {
  double t = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  // The cap keeps the conversion to an integer in range for huge values. Minutes don't roll over
  // into hours, so 3725 seconds reads 62:05.
  auto s = static_cast<long long>(std::min(std::floor(t), 1e15));
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

float next_speed(float speed) {
  // Compares with a margin because the rate is a float reported by the player; 1.495 counts as 1.5
  // and moves on to 2.
  auto near = [&](float v) { return std::fabs(speed - v) <= 0.01f; };
  if (near(1)) return 1.25f;
  if (near(1.25f)) return 1.5f;
  if (near(1.5f)) return 2;
  if (near(2)) return 1;
  return 1.25f;
}

std::string speed_label(float speed) {
  // Converting NaN or infinity to int is undefined, so such a rate is shown as normal speed.
  if (!std::isfinite(speed)) speed = 1;
  float whole = std::round(speed);
  if (std::fabs(speed - whole) <= 0.01f) return fmt::format("{}\xc3\x97", int(whole));
  return fmt::format("{}\xc3\x97", speed);
}

// The result is finite and above 1 whatever the player reports, which is why scrub_bar() divides
// by it without a check.
double page_duration(const std::optional<TourStatus>& status) {
  if (status && status->has_duration && std::isfinite(status->duration) && status->duration > 1)
    return status->duration;
  return kAssumedLength;
}


void paint_picture(Ui& ui, Rect rect, float top_radius, float dim) {
  const Texture& tex = picture_texture(ui.host(), "poster", -1, kPosterTexels);
  // The tint multiplies the picture, so dimming is a grey factor: 0.72 gives 71 and 0.35 gives
  // 165. Alpha stays at 255, so the picture keeps covering what is behind it.
  auto g = std::uint8_t(std::clamp(std::trunc((1 - dim) * 255), 0.0f, 255.0f));
  paint_texture_top_rounded(ui, rect, top_radius, tex, rgba(g, g, g, 255));
}

Response card(Ui& ui, float width) {
  Palette p = theme(ui);
  float ph = std::round(width * 9 / 16);
  Rect r = ui.allocate({width, ph + 64});
  Response resp = ui.interact(r, ui.widget_id("tour-card", "Take the tour"), Sense::Click);
  // Only the painting is skipped when the card is out of view; its interaction and accessibility
  // node are still registered.
  if (ui.is_visible(r)) {
    paint_shadow(ui, r, 16, 20, 50, p.dark ? rgba(0, 0, 0, 90) : rgba(0, 0, 0, 26));
    ui.fill_rect(r, 16, p.panel_bg);
    paint_picture(ui, {r.min, {r.max.x, r.min.y + ph}}, 16, 0);
    float h = animate_bool_eased(ui, make_id("hover", resp.id), resp.hovered, 0.2f);
    Vec2 C{r.min.x + width / 2, r.min.y + ph / 2};
    // Hovering eases the disc's radius from 31 to 32.86.
    float R = (1 + 0.06f * h) * 31;
    ui.circle({C.x, C.y + 6}, R + 4, rgba(0, 0, 0, 50));
    ui.circle(C, R, rgba(237, 235, 233, 245));
    // Sets the triangle's left edge 0.38 of its width left of the centre instead of half, because
    // its mass lies towards that edge. At R = 31 it is 18.7 wide and starts 7.1 left of the
    // centre.
    float s = 0.7f * R, tw = 0.86f * s, left = C.x - 0.38f * tw;
    paint_convex(ui, {{left, C.y - s / 2}, {left + tw, C.y}, {left, C.y + s / 2}}, Color::rgb(0x1E1E1E));
    std::string len = clock_text(kAssumedLength);
    FontChoice mono = mono_font(11, true);
    float tw2 = ui.measure_text(len, mono).x;
    // Anchored to the picture's lower right corner and sized from the measured text, with 6 of
    // padding on each side.
    Rect badge{{r.max.x - 10 - tw2 - 12, r.min.y + ph - 30}, {r.max.x - 10, r.min.y + ph - 10}};
    ui.fill_rect(badge, 5, rgba(0, 0, 0, 155));
    paint_text(ui, len, mono, Color::rgb(0xFFFFFF), badge.center().x, badge.center().y, 1);
    paint_text(ui, "Take the tour", font(2, 14.5f), p.text, r.min.x + 16, r.min.y + ph + 22, 0);
    paint_text(ui, "Record, zoom, backgrounds, callouts, voice, share.", font(0, 12.5f), p.text_secondary,
               r.min.x + 16, r.min.y + ph + 42, 0);
    // Comes after the picture, which would otherwise cover the border along the top.
    ui.stroke_rect(r, 16, 1, p.border);
    if (resp.has_focus) paint_focus_ring(ui, r, 16, 1, p);
  }
  ui.access(AccessNode{resp.id, Role::Button, "Take the tour", {}, false, false, false, resp.has_focus, r});
  return resp;
}

Response icon_button(Ui& ui, std::string_view glyph, std::string_view tooltip, Color color, float x, float y) {
  Rect r{{x, y - 12}, {x + 24, y + 12}};
  // The tooltip is part of the id, so buttons sharing a Ui need different tooltips, and a button
  // whose tooltip changes, as with Play and Pause, becomes a different widget. `x` is the left
  // edge and `y` the vertical centre.
  Response resp = ui.interact(r, make_id(tooltip, make_id("tour-btn", ui.id_seed())), Sense::Click);
  if (resp.hovered) {
    ui.fill_rect(r, 5, kHoverFill);
    ui.host().request_cursor(ui_kit::CursorShape::Hand);
  }
  paint_text_centered(ui, glyph, r.center().x, r.center().y, 16, color);
  std::string tip(tooltip);
  ui.tooltip(resp, 260, [&](Ui& t) { t.text(t.cursor(), tip, 12, theme(t).text); t.allocate(t.measure_text(tip, 12)); });
  ui.access(AccessNode{resp.id, Role::Button, tip, {}, false, false, false, resp.has_focus, r});
  return resp;
}

void overlay_message(Ui& ui, Rect rect, std::string_view glyph, std::string_view message,
                     std::optional<std::pair<std::string_view, TourCommand>> button,
                     std::vector<TourCommand>& commands) {
  Vec2 C = rect.center();
  paint_text_centered(ui, glyph, C.x, C.y - 40, 26, kControlText);
  paint_text(ui, message, font(2, 14), kControlText, C.x, C.y - 8, 1);
  if (button) {
    Ui area = ui.child({{C.x - 80, C.y + 15}, {C.x + 80, C.y + 45}}, Ui::Flow::TopDown, Ui::Align::Center);
    // The button only queues the command it was given; the overlay disappears once a later status
    // no longer calls for it.
    if (button_ui(area, KitButton(std::string(button->first)).with_kind(ButtonKind::Ghost).with_size(ButtonSize::Medium))
            .clicked)
      commands.push_back(button->second);
  }
}

void chapter_list(Ui& ui, int current, std::vector<TourCommand>& commands) {
  Palette p = theme(ui);
  ui.set_spacing({ui.spacing().x, 4});
  float width = std::max(0.0f, ui.max_rect().width() - 4);
  for (int i = 0; i < int(TOUR_CHAPTERS.size()); ++i) {
    const Chapter& ch = TOUR_CHAPTERS[std::size_t(i)];
    Rect r = ui.allocate({width, 53});
    Response resp = ui.interact(r, ui.widget_id("tour-chapter", ch.title), Sense::Click);
    bool is_current = i == current;
    if (resp.hovered) ui.host().request_cursor(ui_kit::CursorShape::Hand);
    if (ui.is_visible(r)) {
      if (is_current || resp.hovered) ui.fill_rect(r, 9, p.panel_bg);
      if (is_current) ui.stroke_rect(r, 9, 1, p.border);
      Rect thumb = Rect::from_size({r.min.x + 5, r.min.y + 5}, {76, 43});
      // Fetched only for visible rows, so a chapter's picture is first drawn when its row comes
      // into view.
      const Texture& tex = picture_texture(ui.host(), "chapter-" + std::to_string(i), i, kThumbTexels);
      paint_texture(ui, thumb, 5, tex, {0, 0}, {1, 1});
      float text_x = thumb.max.x + 9;
      // The title gets what is left after the thumbnail, a gap of 9 and a right margin of 6: in a
      // row 226 wide that is 130. The floor of 1 keeps the width positive in a very narrow column.
      Galley title = ui.layout_text(TextLayout::single(std::string(ch.title), font(2, 12), p.text,
                                                       std::max(1.0f, r.max.x - thumb.max.x - 9 - 6)));
      // Centres title and start time as one block, counting 4 for the gap and 11 for the time's
      // line.
      float top = r.center().y - (title.size.y + 4 + 11) / 2;
      ui.galley({text_x, top}, title);
      Galley start = ui.layout_text(TextLayout::single(clock_text(ch.start), mono_font(10.5f, true), p.text_muted));
      ui.galley({text_x, top + title.size.y + 4}, start);
    }
    ui.access(AccessNode{resp.id, Role::Button, std::string(ch.title), {}, false, is_current, false, resp.has_focus, r});
    if (resp.clicked) {
      // The seek is queued before the play, so commands carried out in order start at the chapter
      // and not at the old position.
      commands.push_back(TourCommand::seek(ch.start));
      commands.push_back(TourCommand::of(TourCommand::Kind::Play));
    }
  }
}

namespace {

// What the picture area shows and does: the floating, loading and failed
// states, else a click plays or pauses (a quick second one goes full screen).
void video_area(Ui& ui, Rect video, const Response& vr, std::uint8_t load, bool playing, bool floating,
                std::vector<TourCommand>& commands) {
  using K = TourCommand::Kind;
  Host& host = ui.host();
  // Floating is tested before the load state, so the way to bring the window back stays on offer
  // even while loading or after a failure.
  if (floating) {
    paint_picture(ui, video, 12, 0.72f);
    overlay_message(ui, video, kFloat, "Playing in its own window",
                    std::pair<std::string_view, TourCommand>{"Bring it back", TourCommand::of(K::BringBack)}, commands);
  } else if (load == 0) {
    paint_picture(ui, video, 12, 0.35f);
    spinner_in(ui, Rect::from_size({video.center().x - 14, video.center().y - 14}, {28, 28}),
               feedback::BusySpinner{Color::rgb(0xFFFFFF), 28});
  } else if (load == 2) {
    paint_picture(ui, video, 12, 0.72f);
    overlay_message(ui, video, kWarning, "The tour couldn't load. Check your connection.",
                    std::pair<std::string_view, TourCommand>{"Try again", TourCommand::of(K::Retry)}, commands);
  } else if (vr.clicked) {
    // Acts at once instead of waiting to see whether a second click follows. The second click
    // toggles again, so a double-click on a playing tour sends Pause, then Play with FullScreen
    // once the status has caught up.
    commands.push_back(TourCommand::of(playing ? K::Pause : K::Play));
    // A second click soon after the first is a double-click: full screen too.
    Id last_id = make_id("last-click", vr.id);
    double* last = host.get<double>(last_id);
    if (last && host.time() - *last <= 0.35 && !vr.clicked_by_key) {
      commands.push_back(TourCommand::of(K::FullScreen));
      // Forgetting the time makes a third quick click start a new pair instead of asking for full
      // screen again.
      host.forget(last_id);
    } else {
      host.put(last_id, host.time());
    }
  }
}

// The scrub bar under the picture, with the chapter ticks; the time shown
// (the one under a held pointer while scrubbing).
double scrub_bar(Ui& ui, float x0, float vw, float vb, double D, double position, std::vector<TourCommand>& commands) {
  Host& host = ui.host();
  Rect track{{x0 + 12, vb + 10}, {x0 + vw - 12, vb + 14}};
  // The floor avoids dividing by zero in time_at() when the picture is very narrow.
  float tw = std::max(1.0f, track.width());
  // The bar is 4 high, but the area that takes the pointer reaches 7 further above and below it.
  Response sr = ui.interact(Rect{{track.min.x, track.min.y - 7}, {track.max.x, track.max.y + 7}},
                            ui.widget_id("tour-scrub", "tour-scrub"), Sense::ClickAndDrag);
  Id preview_id = sr.id;
  Vec2 pointer = host.input().pointer;
  // Maps the pointer to a time and clamps it to the ends: 150 along a 600-wide track with D = 139
  // gives 34.75 seconds.
  auto time_at = [&](float px) { return double(std::clamp((px - track.min.x) / tw, 0.0f, 1.0f)) * D; };
  if (sr.clicked_by_key || sr.dragged || sr.held || sr.clicked || sr.drag_started || sr.pressed) {
    double t = time_at(pointer.x);
    // The preview holds the chosen time while the pointer is held, so the knob doesn't jump back
    // to the reported position before the player catches up. A seek is queued on every such frame.
    host.put(preview_id, t);
    commands.push_back(TourCommand::seek(t));
  }
  // Must follow the block above: the frame that ends a drag can still send its seek before the
  // preview is dropped. A plain click keeps its preview for that frame, and the next idle frame
  // clears it.
  if (sr.drag_stopped || (!sr.held && !sr.dragged && !sr.clicked)) host.forget(preview_id);
  double P = std::min(position, D);
  if (double* preview = host.get<double>(preview_id)) P = *preview;
  float cy = track.center().y;
  ui.fill_rect(track, 2, rgba(46, 46, 46, 46));
  float played = track.min.x + float(std::clamp(P / D, 0.0, 1.0)) * tw;
  ui.fill_rect({track.min, {played, track.max.y}}, 2, theme(ui).accent);
  for (std::size_t i = 1; i < TOUR_CHAPTERS.size(); ++i) {
    float x = track.min.x + float(TOUR_CHAPTERS[i].start / D) * tw;
    ui.fill_rect({{x - 1, cy - 4}, {x + 1, cy + 4}}, 1, rgba(128, 128, 128, 128));
  }
  ui.circle({played, cy}, sr.hovered || sr.dragged ? 7.0f : 6.0f, Color::rgb(0xFFFFFF));
  if (sr.hovered) {
    double t = time_at(pointer.x);
    // Reads like "0:50 · Zooms on your clicks", naming the chapter under the pointer and not the
    // one playing.
    std::string tip = clock_text(t) + " \xc2\xb7 " + std::string(TOUR_CHAPTERS[std::size_t(chapter_at(t))].title);
    ui.tooltip(sr, 260, [&](Ui& tt) {
      tt.text(tt.cursor(), tip, 12, theme(tt).text);
      tt.allocate(tt.measure_text(tip, 12));
    });
  }
  return P;
}

// The control row: play, the clock, full screen, speed and floating.
void control_row(Ui& ui, float x0, float vw, float vb, double P, double D, const std::optional<TourStatus>& status,
                 std::vector<TourCommand>& commands) {
  using K = TourCommand::Kind;
  const std::uint8_t load = status ? status->load_state : 0;
  // Repeats page()'s rule for a failed load, because this row works from the status and not from
  // the flag page() corrected.
  const bool playing = status && status->playing && load != 2;
  const bool floating = status && status->window_visible;
  const float speed = status ? status->rate : 1.0f;
  float y = vb + 34;
  if (icon_button(ui, playing ? kPause : kPlay, playing ? "Pause" : "Play", kControlText, x0 + 12, y).clicked)
    commands.push_back(TourCommand::of(playing ? K::Pause : K::Play));
  paint_text(ui, clock_text(P) + " / " + clock_text(D), mono_font(11.5f, true), kControlText, x0 + 46, y, 0);
  if (load == 1 && status && status->buffering)
    spinner_in(ui, Rect::from_size({x0 + 154 - 7, y - 7}, {14, 14}), feedback::BusySpinner{kControlText, 14});
  // The right-hand controls are placed from the right edge inwards, as the speed label's width
  // varies. With x0 = 0, vw = 640 and a label 24 wide, full screen starts at 604, the pill spans
  // 562 to 598 and the float button 532 to 556.
  float fs_x = x0 + vw - 36;
  if (icon_button(ui, kFullScreen, "Full screen", kControlText, fs_x, y).clicked)
    commands.push_back(TourCommand::of(K::FullScreen));
  std::string label = speed_label(speed);
  FontChoice pill_font = font(2, 12);
  float lw = ui.measure_text(label, pill_font).x;
  Rect pill{{fs_x - 6 - (lw + 12), y - 12}, {fs_x - 6, y + 12}};
  // A fixed id, unlike the label, keeps this the same widget when the speed changes.
  Response pr = ui.interact(pill, ui.widget_id("tour-speed", "tour-speed"), Sense::Click);
  if (pr.hovered) ui.fill_rect(pill, 5, kHoverFill);
  paint_text(ui, label, pill_font, kControlText, pill.center().x, y, 1);
  ui.tooltip(pr, 200, [&](Ui& tt) {
    tt.text(tt.cursor(), "Playback speed", 12, theme(tt).text);
    tt.allocate(tt.measure_text("Playback speed", 12));
  });
  ui.access(AccessNode{pr.id, Role::Button, "Playback speed", label, false, false, false, pr.has_focus, pill});
  // Steps from the rate the player reports, so a second click before the status updates asks for
  // the same speed again.
  if (pr.clicked) commands.push_back(TourCommand::speed(next_speed(speed)));
  float float_x = pill.min.x - 30;
  if (!floating) {
    if (icon_button(ui, kFloat, "Keep it floating while you try Palvoro", kControlText, float_x, y).clicked)
      commands.push_back(TourCommand::of(K::Float));
  } else if (icon_button(ui, kBringBack, "Bring it back", kControlText, float_x, y).clicked) {
    commands.push_back(TourCommand::of(K::BringBack));
  }
}

// The chapter column beside the picture; it scrolls with the wheel when its
// rows are taller than the column, the offset kept between frames.
void chapter_column(Ui& ui, Rect list, double P, std::vector<TourCommand>& commands) {
  Host& host = ui.host();
  const int current = chapter_at(P);
  if (list.width() > 0) {
    ChapterScroll& sc = host.get_or<ChapterScroll>(make_id("tour-chapters", ui.id_seed()), {});
    const FrameInput& in = host.input();
    // The wheel is left alone under a popup or modal, and a non-finite delta is ignored so it
    // can't spoil the stored offset.
    if (list.contains(in.pointer) && !host.any_popup_open() && !host.modal_open() && std::isfinite(in.scroll.y))
      sc.offset -= in.scroll.y;
    // With 509 of rows in a column 400 high the offset stops at 109; rows that fit give a limit of
    // 0.
    sc.offset = std::clamp(sc.offset, 0.0f, std::max(0.0f, sc.content - list.height()));
    if (!std::isfinite(sc.offset)) sc.offset = 0;
    Ui area = ui.child(list);
    area.set_clip(list);
    area.push_id("tour-chapters");
    // Scrolling moves the rows' origin up by the offset, and the clip set above hides what leaves
    // the column. The very large height keeps the rows from running out of room.
    Ui rows = area.child({{list.min.x, list.min.y - sc.offset}, {list.max.x, list.min.y - sc.offset + 100000}});
    chapter_list(rows, current, commands);
    sc.content = rows.used().height();
  }
}

}  // namespace

std::optional<Rect> page(Ui& ui, Rect rect, const std::optional<TourStatus>& status,
                         std::vector<TourCommand>& commands) {
  using K = TourCommand::Kind;
  Host& host = ui.host();
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
  const float W = rect.width(), H = rect.height();
  // The code treats 0 as loading, 1 as ready and 2 as failed; with no status yet the page shows as
  // loading.
  std::uint8_t load = status ? status->load_state : 0;
  bool playing = status && status->playing;
  bool floating = status && status->window_visible;
  double D = page_duration(status);
  double position = status ? std::max(0.0, status->position) : 0.0;
  // A tour that couldn't load doesn't play: its clock stops where it is
  // and the control offers Play again once it loads.
  if (load == 2 && playing) {
    // Queued on each frame until the status stops reporting playback; the local flag changes now
    // so the rest of this frame already treats the tour as paused.
    commands.push_back(TourCommand::of(K::Pause));
    playing = false;
  }

  // Reserves 230 for the chapter column and 16 for the gap beside it.
  float vw = W - 230 - 16;
  float vh = std::round(vw * 9 / 16);
  // When the picture and its 58-high control strip don't fit, the height decides instead. A 900 ×
  // 420 rect first gives 654 × 368, which needs 426, so the picture becomes 644 × 362 and the
  // column takes the freed width.
  if (vh + 58 > H) {
    vh = H - 58;
    vw = std::round(vh * 16 / 9);
  }
  vw = std::max(vw, 1.0f);
  vh = std::max(vh, 1.0f);
  Rect video{{x0, y0}, {x0 + vw, y0 + vh}};
  ui.fill_rect({{x0, y0}, {x0 + vw, y0 + vh + 58}}, 12, Color::rgb(0x0B0B0B));
  {
    float r = std::min(12.0f, std::min(vw, vh) / 2);
    ui.fill_rect(video, r, Color::rgb(0x000000));
    // Squares off the lower corners, where the picture meets the control strip.
    ui.fill_rect({{x0, y0 + r}, video.max}, 0, Color::rgb(0x000000));
  }
  Response vr = ui.interact(video, ui.widget_id("tour-video", "tour-video"), Sense::Click);

  video_area(ui, video, vr, load, playing, floating, commands);
  const float vb = y0 + vh;
  const double P = scrub_bar(ui, x0, vw, vb, D, position, commands);
  control_row(ui, x0, vw, vb, P, D, status, commands);

  // Keys, when nothing else has the keyboard.
  if (load == 1 && host.focused() == 0) {
    // Keys are consumed only when no widget has focus, so Space on a focused button isn't also
    // taken here as play or pause.
    if (host.consume_key(Key::Space)) commands.push_back(TourCommand::of(playing ? K::Pause : K::Play));
    // Steps from the player's position, not the scrub preview, and stops at the ends: 3 seconds
    // goes back to 0, and 137 of 139 goes forward to 139.
    if (host.consume_key(Key::Left)) commands.push_back(TourCommand::seek(std::max(position - 5, 0.0)));
    if (host.consume_key(Key::Right)) commands.push_back(TourCommand::seek(std::min(position + 5, D)));
  }

  chapter_column(ui, {{x0 + vw + 16, y0}, {x1, y1}}, P, commands);
  // The rectangle is returned only when the tour has loaded and isn't floating; in other states
  // this page has painted its own message or spinner there, which video would cover.
  if (load == 1 && !floating) return video;
  return std::nullopt;
}

}  // namespace palvoro::onboarding::tour
