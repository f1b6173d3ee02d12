#pragma once
// The settings screen in a headless kit host, driven frame by frame: the
// window's size, a live settings record, the application's status, and
// lookups of what a frame drew and described.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "app/src/settings/settings.h"
#include "app/src/ui/settings_view/settings_view.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro::settings_view::testing {

struct Screen {
  ui_kit::testing::HostScript s;
  settings::Settings settings = settings::Settings::defaults();
  AppStatus status;
  PageContext context;
  SettingsView view = SettingsView::create();
  RequestList last;                 // the requests of the last frame
  std::vector<RequestList> all;     // every frame's requests

  // Tall by default, so that every section of a page is on screen.
  explicit Screen(ui_kit::Vec2 size = {1280, 4000}, bool dark = true) {
    ui_kit::install_with(s.host, ui_kit::Theme{}, true);
    s.in.screen = size;
    s.in.dark = dark;
    context.version = "0.3.3";
    status.update.version = "0.3.3";
    status.update.build = "120";
    status.settings_path = "/home/someone/.local/share/Palvoro/settings.json";
    s.step = 1.0;  // one second a frame: animations settle at once
  }
  void frame() {
    s.frame([&](ui_kit::Ui& ui) {
      ui.set_dark(s.in.dark);
      last = draw(view, ui, settings, status, context);
    });
    all.push_back(last);
  }
  // Moves there first (hover follows the last frame), then presses and releases.
  void click(ui_kit::Vec2 at) {
    s.in.pointer = at;
    frame();
    s.in.primary_down = true;
    frame();
    s.in.primary_down = false;
    frame();
  }
  // Whether the record `i` is named `label`, or labelled by a label that
  // says it (a row's button, named by what it does, under the row's title).
  bool called(std::size_t i, std::string_view label) const {
    const auto& all = s.host.access_nodes();
    if (all[i].label == label) return true;
    const ui_kit::Id by = s.host.access_extras()[i].labelled_by;
    return by != 0 && std::any_of(all.begin(), all.end(), [&](const ui_kit::AccessNode& n) {
      return n.id == by && n.role == ui_kit::Role::Label && n.label == label;
    });
  }
  // Whether `id` is a row title's label of other records.
  bool labels_others(ui_kit::Id id) const {
    const auto& extras = s.host.access_extras();
    return id != 0 && std::any_of(extras.begin(), extras.end(), [&](const ui_kit::AccessExtra& e) { return e.labelled_by == id; });
  }
  const ui_kit::AccessNode* node(std::string_view label, ui_kit::Role role) const {
    const auto& all = s.host.access_nodes();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].role == role && called(i, label)) return &all[i];
    return nullptr;
  }
  std::vector<const ui_kit::AccessNode*> nodes(std::string_view label) const {
    std::vector<const ui_kit::AccessNode*> out;
    const auto& all = s.host.access_nodes();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (!labels_others(all[i].id) && called(i, label)) out.push_back(&all[i]);
    return out;
  }
  const ui_kit::Shape* text(std::string_view t) const {
    for (const ui_kit::Shape& sh : s.host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text == t) return &sh;
    return nullptr;
  }
  bool shows(std::string_view t) const { return text(t) != nullptr; }
  // Clicks the control of the row titled `title` (its first described widget).
  void click_row(std::string_view title, ui_kit::Role role) {
    const ui_kit::AccessNode* n = node(title, role);
    ASSERT_NE(n, nullptr) << title;
    click(n->rect.center());
  }
  int count(const RequestList& list, RequestKind kind) const {
    int n = 0;
    for (const auto& r : list) n += r.kind == kind;
    return n;
  }
  bool asked(RequestKind kind) const {
    for (const auto& f : all)
      for (const auto& r : f)
        if (r.kind == kind) return true;
    return false;
  }
};

// The repaint callback that pages hand their workers, and frames drawn
// until a page shows what a worker brought: each frame waits for the next
// wake-up (or 100 ms), up to 200 frames.
struct WorkerWakes {
  std::mutex m;
  std::condition_variable cv;
  int wakes = 0;
  std::function<void()> callback() {
    return [this] {
      std::lock_guard lock(m);
      ++wakes;
      cv.notify_all();
    };
  }
  bool frames_until(Screen& sc, const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return wakes > 0; });
        wakes = 0;
      }
      sc.frame();
    }
    return done();
  }
};

}  // namespace palvoro::settings_view::testing
