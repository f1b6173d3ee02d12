#include "app/src/agents/reading.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "agent/src/wire/roles.h"
#include "app/src/agents/recording.h"
#include "app/src/agents/server.h"
#include "app/src/native/screenshot.h"
#include "base/src/unicode.h"
#include "platform/src/input/input_monitor.h"
#include "platform/src/input/synthetic_input.h"
#include "platform/src/screen/screen_stream.h"
#include "recorder/src/stills.h"

namespace palvoro::agents::reading {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kMostMarks = 150;
constexpr std::size_t kMostPieces = 250;
constexpr std::size_t kPiecesSaidOnTimeOut = 15;
constexpr double kChanged = 0.6;  // mean grey difference of a screen that changed

double round1(double v) { return std::round(v * 10) / 10; }

StillTarget still_target_of(const hands::Scope& scope) {
  if (scope.take_picture) return still_target::Take{};
  if (scope.window) return still_target::Window{scope.window_id};
  return still_target::Area{Rect{scope.x, scope.y, scope.width, scope.height}, scope.film_own};
}

Reply no_still(const Error& e) {
  return Reply::error_with_text(
      "no_still", fmt::format("Palvoro couldn't see the screen: {}. Palvoro needs to be able to capture the screen.",
                              e.to_string()));
}

std::vector<look::TextLine> pieces_of(const std::vector<TextLine>& lines) {
  std::vector<look::TextLine> out;
  for (const auto& l : lines) out.push_back({l.text, {l.rect.x, l.rect.y, l.rect.width, l.rect.height}});
  look::reading_order(out);
  return out;
}

json::Value text_json(const std::vector<look::TextLine>& pieces) {
  json::Value out = json::Value::array();
  for (std::size_t i = 0; i < pieces.size() && i < kMostPieces; ++i) {
    const auto& p = pieces[i];
    out.push_back(json::Value::object({{"height", round1(p.box.h)},
                                       {"text", p.text},
                                       {"width", round1(p.box.w)},
                                       {"x", round1(p.box.x)},
                                       {"y", round1(p.box.y)}}));
  }
  return out;
}

std::vector<hands::Element> elements_of(const hands::Scope& scope) {
  if (!scope.has_process || scope.own_app) return {};
  return hands::collect_elements(scope);
}

std::string in_quotes(std::string_view s) { return json::Value(std::string(s)).dump(); }

}  // namespace

MarksKey marks_key(const hands::Scope& scope, std::string label, std::uint64_t recording, std::uint64_t look) {
  return {std::move(label), recording, look, scope.window, scope.window_id, scope.pid,
          scope.x, scope.y, scope.width, scope.height};
}

json::Value element_json(double ox, double oy, const hands::Element& e) {
  json::Value out = json::Value::object();
  if (!e.also.empty()) out["also"] = e.also;
  if (e.checked) out["checked"] = *e.checked;
  if (!e.enabled) out["enabled"] = false;
  if (e.focused) out["focused"] = true;
  out["height"] = std::llround(e.height);
  if (e.in_menu) out["in_menu"] = true;
  out["name"] = e.name;
  out["role"] = std::string(roles::role_word(e.role, e.subrole));
  if (e.value) out["value"] = *e.value;
  out["width"] = std::llround(e.width);
  out["x"] = std::llround(e.x - ox);
  out["y"] = std::llround(e.y - oy);
  return out;
}

std::variant<std::vector<look::TextLine>, Reply> read_screen_text(const hands::Scope& scope, bool enlarge) {
  auto still = take_still(still_target_of(scope), false, 2.0);
  if (!still) return no_still(still.error());
  auto lines = read_text(*still, enlarge);
  if (!lines) return std::vector<look::TextLine>{};
  return pieces_of(*lines);
}

double idle_seconds() { return platform::input::idle_seconds().value_or(0); }

Reply look_at(const hands::Scope& scope, const LookArgs& args, std::vector<Mark>& marks) {
  auto still = take_still(still_target_of(scope), true, 2.0);
  if (!still) return no_still(still.error());
  std::vector<look::TextLine> pieces;
  if (args.text) {
    if (auto lines = read_text(*still, true)) pieces = pieces_of(*lines);
  }
  marks.clear();
  if (args.marks && scope.pid != static_cast<std::uint32_t>(::getpid())) {
    std::vector<hands::Element> kept;
    for (auto e : elements_of(scope)) {
      const bool wanted = roles::is_actionable(e.role) || e.role == "AXRow" || e.role == "AXImage" || e.role == "AXCell";
      if (!wanted || e.width < 4 || e.height < 4) continue;
      if (!e.in_menu && !scope.contains(e.x + e.width / 2, e.y + e.height / 2)) continue;
      e.x -= scope.x;
      e.y -= scope.y;
      kept.push_back(std::move(e));
    }
    look::reading_order(kept, [](const hands::Element& e) { return look::Box{e.x, e.y, e.width, e.height}; });
    for (std::size_t i = 0; i < kept.size() && i < kMostMarks; ++i)
      marks.push_back({static_cast<std::uint32_t>(i + 1), kept[i]});
  }
  const double scale = still->scale > 0 ? still->scale : 1;
  if (!marks.empty()) {
    std::vector<look::Mark> drawn;
    for (const auto& m : marks) drawn.push_back({{m.element.x, m.element.y, m.element.width, m.element.height}, m.number});
    look::draw_marks(still->rgba, static_cast<std::uint32_t>(still->width), static_cast<std::uint32_t>(still->height),
                     scale, drawn);
  }
  const double w = double(still->width) / scale, h = double(still->height) / scale;
  const auto picture_width = static_cast<std::uint32_t>(std::clamp(std::round(std::min(w, double(args.width))), 1.0, 4294967295.0));
  if (still->width * still->height * 4 > still->rgba.size()) {
    Reply failed;
    failed.text = "The still came out the wrong size.";
    return failed;
  }
  auto jpeg = screenshot::encode_screenshot(still->rgba, static_cast<std::uint32_t>(still->width),
                                            static_cast<std::uint32_t>(still->height), picture_width);
  if (!jpeg) {
    Reply failed;
    failed.text = "Couldn't encode the picture.";
    return failed;
  }
  const double shown = std::min<double>(picture_width, double(still->width));
  const double s = shown / w;
  std::string text = scope.app.empty()        ? "What you are recording"
                     : scope.window           ? fmt::format("The {} window", scope.app)
                                              : fmt::format("The screen ({})", scope.app);
  text += fmt::format(" as it is now, {} \u00d7 {} points. ", std::llround(w), std::llround(h));
  const double s3 = std::round(s * 1000) / 1000;
  // A window picked on the desktop's dialog is only seen: no pointer tool
  // reaches it, so the words offer none.
  const bool clickable = !scope.take_picture;
  text += std::abs(s - 1) < 0.01 ? (clickable ? "One pixel in the picture is one point: aim click at [x, y] as you see it."
                                              : "One pixel in the picture is one point.")
                                 : fmt::format("The picture is scaled {}\u00d7: divide its pixel positions by that for "
                                               "points.",
                                               s3);
  if (args.marks)
    text += clickable ? fmt::format(" {} controls numbered: click {{\"mark\": n}}.", marks.size())
                      : fmt::format(" {} controls numbered.", marks.size());
  if (args.text)
    text += clickable
                ? fmt::format(" {} pieces of text read (positions in points): click {{\"text\": \u2026}} aims at one.",
                              pieces.size())
                : fmt::format(" {} pieces of text read (positions in points).", pieces.size());
  if (!clickable) text += fmt::format(" {}", record::kPickedWindowUnreachable);
  json::Value data = json::Value::object();
  if (args.marks) {
    json::Value list = json::Value::array();
    for (const auto& m : marks) {
      json::Value e = element_json(0, 0, m.element);
      e.erase("in_menu");
      e["mark"] = m.number;
      list.push_back(std::move(e));
    }
    data["marks"] = std::move(list);
  }
  if (scope.take_picture) {
    // The take's own pointer, where its stream shows it over the window;
    // the desktop's pointer is in other places than the window's.
    const auto stream = platform::screen::active_stream();
    if (stream && stream->pointer_as_metadata()) {
      const auto p = stream->pointer();
      const double px = p.x / scale, py = p.y / scale;
      if (p.visible && px >= 0 && py >= 0 && px <= w && py <= h)
        data["pointer"] = json::Value::array({round1(px), round1(py)});
    }
  } else if (auto p = platform::input::pointer_state()) {
    if (scope.contains(p->x, p->y)) data["pointer"] = json::Value::array({round1(p->x - scope.x), round1(p->y - scope.y)});
  }
  data["scale"] = s3;
  data["size"] = json::Value::array({std::llround(w), std::llround(h)});
  if (args.text) data["text"] = text_json(pieces);
  Reply reply = ok_reply(std::move(text), std::move(data));
  return Reply::with_images(std::move(reply), {Image{"image/jpeg", screenshot::base64(*jpeg)}});
}

Reply find(const hands::Scope& scope, const FindArgs& args) {
  if (args.text) {
    auto read = read_screen_text(scope, true);
    if (auto* r = std::get_if<Reply>(&read)) return std::move(*r);
    const auto& pieces = std::get<std::vector<look::TextLine>>(read);
    std::vector<look::TextLine> found = look::find_text(*args.text, pieces);
    look::reading_order(found);
    json::Value data = json::Value::object({{"text", text_json(found)}, {"total", found.size()}});
    if (found.empty())
      return ok_reply(fmt::format("{} isn't on the screen ({} pieces of text are; look lists them).", in_quotes(*args.text),
                                  pieces.size()),
                      std::move(data));
    return ok_reply(fmt::format("{} shows {} time{} (points from the top-left). click {{\"text\": {}}} aims at the "
                                "first; nth picks another.",
                                in_quotes(*args.text), found.size(), found.size() == 1 ? "" : "s", in_quotes(*args.text)),
                    std::move(data));
  }
  std::vector<hands::Element> kept;
  for (auto& e : elements_of(scope)) {
    if (args.role && !roles::role_matches(*args.role, e.role, e.subrole)) continue;
    if (args.query) {
      auto matches = [&](const std::string& t) { return look::match_score(*args.query, t) != look::kNoMatch; };
      if (!matches(e.name) && std::none_of(e.also.begin(), e.also.end(), matches) && !(e.value && matches(*e.value)))
        continue;
    }
    kept.push_back(std::move(e));
  }
  json::Value controls = json::Value::array();
  for (std::size_t i = 0; i < kept.size() && i < args.limit; ++i) controls.push_back(element_json(scope.x, scope.y, kept[i]));
  const std::size_t total = kept.size();
  std::string text = fmt::format(
      "{} control{} in {} ({} \u00d7 {} points){}. Positions are points from its top-left; click takes "
      "{{\"element\": name}} or [x, y].{}",
      total, total == 1 ? "" : "s", scope.app.empty() ? std::string("the recording") : scope.app,
      std::llround(scope.width), std::llround(scope.height),
      total > args.limit ? fmt::format(", the first {} shown", args.limit) : std::string(),
      total == 0 && !args.query && !args.role
          ? " A browser builds its page's list the first time it is asked: call find again in a second."
          : "");
  return ok_reply(std::move(text),
                  json::Value::object({{"controls", std::move(controls)},
                                       {"size", json::Value::array({scope.width, scope.height})},
                                       {"total", total}}));
}

Reply wait_until(const std::optional<hands::Scope>& scope, const WaitArgs& args, const Cancellation& cancel) {
  const look::WaitUntil& c = args.condition;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c.timeout));
  auto last_change = start;
  std::optional<look::Thumbnail> previous;
  std::optional<std::vector<look::TextLine>> pieces;
  bool ever_read = false;
  bool element_found = false;
  bool met_before = false;
  for (;;) {
    if (cancel.is_done()) return Reply::error("cancelled", "Screen wait cancelled.");
    const auto pass = Clock::now();
    if (scope) {
      if (c.text || c.gone || c.still) {
        auto still = take_still(still_target_of(*scope), false, c.text || c.gone ? 2.0 : 1.0);
        if (!still) return no_still(still.error());
        look::Thumbnail thumb =
            look::screen_thumbnail(still->rgba, static_cast<std::uint32_t>(still->width), static_cast<std::uint32_t>(still->height));
        if (!previous || look::thumbnail_difference(*previous, thumb) > kChanged) last_change = Clock::now();
        previous = std::move(thumb);
        if (c.text || c.gone) {
          // A reading that failed is no text read, so nothing can be gone.
          auto lines = read_text(*still, false);
          if (lines) {
            pieces = pieces_of(*lines);
            ever_read = true;
          } else {
            pieces.reset();
          }
        }
      }
      if (c.element) {
        element_found = false;
        std::vector<std::vector<std::string>> names;
        for (const auto& e : elements_of(*scope)) names.push_back({e.name});
        element_found = !look::best_elements(*c.element, names).empty();
      }
    }
    const double now_s = std::chrono::duration<double>(Clock::now() - start).count();
    const double still_for = std::chrono::duration<double>(Clock::now() - last_change).count();
    std::optional<std::span<const look::TextLine>> lines;
    if (pieces) lines = std::span<const look::TextLine>(*pieces);
    const bool met = c.is_met(lines, element_found, still_for, idle_seconds());
    if (met && (!c.gone || met_before))
      return ok_reply(fmt::format("Waited {:.1f} s: {}.", now_s, c.describe()),
                      json::Value::object({{"met", true}, {"waited", round1(now_s)}}));
    if (Clock::now() >= deadline) {
      std::string text = fmt::format("Gave up after {} s: not yet {}.", std::llround(now_s), c.describe());
      json::Value data = json::Value::object({{"code", "timed_out"}, {"met", false}});
      if (ever_read && pieces) {
        std::vector<std::string> said;
        for (std::size_t i = 0; i < pieces->size() && i < kPiecesSaidOnTimeOut; ++i) said.push_back((*pieces)[i].text);
        if (!said.empty()) {
          std::string joined;
          for (std::size_t i = 0; i < said.size(); ++i) joined += (i ? " \u00b7 " : "") + said[i];
          text += " On screen now: " + joined + ".";
        }
        data["text"] = text_json(*pieces);
      }
      data["waited"] = round1(now_s);
      Reply r = Reply::error_with_text("timed_out", std::move(text));
      return Reply::with_data(std::move(r), std::move(data));
    }
    met_before = met;
    const auto spent = Clock::now() - pass;
    if (spent < 300ms) std::this_thread::sleep_for(300ms - spent);
  }
}

std::optional<Reply> run(Job job) {
  if (job.call.is_done()) return std::nullopt;
  Reply reply = std::visit(
      [&](auto& args) -> Reply {
        using T = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<T, LookArgs>) {
          std::vector<Mark> marks;
          Reply r = look_at(*job.scope, args, marks);
          std::lock_guard lock(args.cells->mutex);
          if (r.ok && args.marks && !job.call.is_done() && args.cells->counter.load() == args.key.look)
            args.cells->marks = MarksCache{args.key, std::move(marks)};
          return r;
        } else if constexpr (std::is_same_v<T, FindArgs>) {
          return find(*job.scope, args);
        } else {
          Reply r = wait_until(job.scope, args, job.call);
          if (args.activity) {
            std::lock_guard lock(args.cells->mutex);
            args.cells->agent_input = Clock::now();
          }
          return r;
        }
      },
      job.work);
  return reply;
}

}  // namespace palvoro::agents::reading
