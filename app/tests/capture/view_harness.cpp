/*
 * Drives a panel view without a window and makes the outcome available to tests. Painting goes to
 * an off-screen pixmap together with the hit zones the view registered, and input goes straight to
 * the view's handlers. Each handler fills a fresh ViewResponse whose effects are run before the
 * call returns, and actions posted on the way land in a PostedActions object if one is alive. The
 * remaining helpers read pixels, save pictures and pick or list menu entries.
 */
#include "app/tests/capture/view_harness.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "app/src/native/posting.h"

namespace palvoro::capture::testing {

PostedActions::PostedActions() : seen_(std::make_shared<std::vector<actions::Action>>()) {
  // The sink holds its own reference to the list, so the list stays valid for as long as either
  // the sink or this object exists.
  posting::set_sink([seen = seen_](actions::Action a) { seen->push_back(std::move(a)); });
}
// Leaves an empty sink rather than restoring an earlier one, so these objects are not meant to be
// nested.
PostedActions::~PostedActions() { posting::set_sink({}); }
std::vector<actions::Action> PostedActions::take() {
  std::vector<actions::Action> out;
  // Swapping the contents keeps the same vector in place for the sink, so collecting goes on after
  // a take and each action is returned once.
  out.swap(*seen_);
  return out;
}

// The pointer leads into zones and is valid only while this Painted is unchanged. Null means that
// the view registered no such zone.
const HitZone* Painted::zone(std::uint32_t id) const {
  for (const HitZone& z : zones)
    if (z.id == id) return &z;
  return nullptr;
}

Painted ViewRig::paint(double time, double scale, std::optional<std::uint32_t> hovered,
                       std::optional<std::uint32_t> pressed) {
  // The size is in points and the pixmap in pixels, rounded up so that a part pixel at the edge is
  // not cut off: 440 x 300 at scale 2 gives 880 x 600.
  auto painter = Painter::create(static_cast<std::uint32_t>(std::ceil(width_ * scale)),
                                 static_cast<std::uint32_t>(std::ceil(height_ * scale)), static_cast<float>(scale));
  Frame f{hovered, pressed, *painter, {}, animations_, Rect{0, 0, width_, height_}, time};
  view_.draw(f);
  Painted out;
  out.zones = std::move(f.zones);
  out.access = std::move(f.access);
  out.wants_another_frame = f.wants_another_frame;
  // Finishing consumes the painter that the frame refers to, so it has to follow the drawing.
  out.pixmap = std::move(*painter).finish();
  return out;
}

// Sends the command by its number without checking that the zone was painted; use Painted::zone
// for that. A menu the view asks for is returned, for choose or menu_texts.
std::optional<ViewResponse::Menu> ViewRig::click(std::uint32_t zone) {
  ViewResponse r;
  view_.on_command(zone, r);
  auto menu = std::move(r.menu);
  r.run_effects();
  return menu;
}

bool ViewRig::key(std::uint16_t code, std::string text, bool shift, bool ctrl) {
  ViewResponse r;
  KeyEvent e;
  e.key = code;
  e.text = std::move(text);
  e.shift = shift;
  e.ctrl = ctrl;
  const bool handled = view_.on_key(e, r);
  // Replaced on every key, handled or not; the pointer methods below leave it alone.
  focus_ = r.focus;
  r.run_effects();
  return handled;
}

bool ViewRig::press(double x, double y, std::uint32_t clicks) {
  ViewResponse r;
  const bool taken = view_.on_press(x, y, clicks, r);
  r.run_effects();
  return taken;
}

void ViewRig::drag(double x, double y) {
  ViewResponse r;
  view_.on_drag(x, y, r);
  r.run_effects();
}

void ViewRig::release(double x, double y) {
  ViewResponse r;
  view_.on_release(x, y, r);
  r.run_effects();
}

void ViewRig::hover(std::optional<std::pair<double, double>> point) {
  ViewResponse r;
  view_.on_hover(point, r);
  r.run_effects();
}

std::array<std::uint8_t, 4> pixel(const Pixmap& pm, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = pm.row(y) + std::size_t(x) * 4;
  std::array<std::uint8_t, 4> out{p[0], p[1], p[2], p[3]};
  // Turns premultiplied colour back into straight colour: 64 at alpha 128 becomes 64 * 255 / 128 =
  // 127. Alpha 0 is skipped to avoid dividing by zero, and the cap at 255 covers a colour larger
  // than its alpha.
  if (out[3] > 0 && out[3] < 255)
    for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>(std::min(255, out[i] * 255 / out[3]));
  return out;
}

// Returns the path even when the file cannot be opened or libpng stops early, so the result does
// not prove that a picture was written.
std::filesystem::path write_png(const Pixmap& pm, const std::string& name) {
  const char* env = std::getenv("PALVORO_TEST_OUTPUT");
  std::filesystem::path dir = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path() / "palvoro-capture";
  std::filesystem::create_directories(dir);
  const auto path = dir / (name + ".png");
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, where the structs and the file are
  // released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    return path;
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, pm.width, pm.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(std::size_t(pm.width) * 4);
  for (std::uint32_t y = 0; y < pm.height; ++y) {
    for (std::uint32_t x = 0; x < pm.width; ++x) {
      // PNG stores straight alpha, so each pixel is converted rather than copying the pixmap's row
      // as it is.
      const auto px = pixel(pm, x, y);
      std::copy(px.begin(), px.end(), row.begin() + std::ptrdiff_t(x) * 4);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
  return path;
}

// Takes the first item whose text begins with the given text, so a prefix shared by several items
// picks the topmost. An item without a callback still counts as chosen.
bool choose(const ViewResponse::Menu& menu, std::string_view text) {
  for (const MenuItem& m : menu.items) {
    if (const auto* item = std::get_if<MenuItem::Item>(&m.entry); item && item->text.rfind(text, 0) == 0) {
      if (item->callback) (*item->callback)();
      return true;
    }
  }
  return false;
}

// Flattens the menu to one string per entry, in order: "[x] Name" for a checked item, "(Name)" for
// a label, and "--" for whatever is neither item nor label.
std::vector<std::string> menu_texts(const ViewResponse::Menu& menu) {
  std::vector<std::string> out;
  for (const MenuItem& m : menu.items) {
    if (const auto* item = std::get_if<MenuItem::Item>(&m.entry)) {
      out.push_back((item->checked ? "[x] " : "") + item->text);
    } else if (const auto* l = std::get_if<MenuItem::Label>(&m.entry)) {
      out.push_back("(" + l->text + ")");
    } else {
      out.push_back("--");
    }
  }
  return out;
}

}  // namespace palvoro::capture::testing
