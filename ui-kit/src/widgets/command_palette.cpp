/*
 * Shows a searchable list of commands over a backdrop and returns the id of the one that was run.
 * In a frame, show takes the shortcut, builds a PaletteFrame from the stored state, handles the
 * navigation keys, lets the query field edit the text, filters again if it changed, and then draws
 * the list and footer. The state is a copy during the frame, so each way out of an open palette
 * has to put it back in the host. Panel and list heights are measured while drawing and used by
 * the next frame.
 */
#include "ui-kit/src/widgets/command_palette.h"

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/keycaps.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit::command_palette {

namespace {

std::u32string lower_full(char32_t c) {
  std::string one;
  unicode::append_utf8(one, c);
  return unicode::code_points(unicode::to_lower(one));
}

// Gives exactly one code point per character, so an index into lowered text is also an index into
// the original, which the match positions rely on.
char32_t lower_first(char32_t c) {
  std::u32string l = lower_full(c);
  return l.empty() ? c : l.front();
}

// Letters without case, such as CJK ones, pass as well, since they are alphabetic and lower to
// themselves.
bool is_lower(char32_t c) {
  std::u32string l = lower_full(c);
  return unicode::is_alphabetic(c) && !unicode::is_uppercase(c) && l.size() == 1 && l.front() == c;
}

// Each query character at its first occurrence after the previous one.
bool fits_after(const std::u32string& lowered, const std::u32string& q, std::size_t k, std::size_t after) {
  // Taking the earliest place for each character leaves the most room for the rest, so false means
  // that no placement exists.
  std::size_t from = after + 1;
  for (std::size_t i = k; i < q.size(); ++i) {
    std::size_t p = lowered.find(q[i], from);
    if (p == std::u32string::npos) return false;
    from = p + 1;
  }
  return true;
}

// All four channels are scaled because the colour is premultiplied: at 0.6 a byte of 255 becomes
// 153.
Color times(Color c, float f) {
  auto m = [f](std::uint8_t v) { return std::uint8_t(std::clamp(float(v) * f + 0.5f, 0.0f, 255.0f)); };
  return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

// A press with a modifier is left alone, so Shift+Enter does not count as Enter here.
bool plain_press(Host& host, Key key) {
  return host.consume_key_if(
      [&](const KeyPress& k) { return k.key == key && !k.ctrl && !k.shift && !k.alt && !k.command; });
}

Keycaps caps(std::vector<std::string> keys) { return Keycaps{std::move(keys), true}; }

Id query_id_of(const CommandPalette& cp) { return make_id("query", cp.id); }

// A closing palette hands the keyboard focus back at once, to the control
// that had it before (else to nobody, so the keys of the very next frame
// reach the page's shortcuts); its field, no longer drawn, stops editing as
// the next frame ends.
void let_go_of_keyboard(const CommandPalette& cp, Host& host, PaletteState& st) {
  // If something else already holds the focus, it keeps it.
  if (host.focused() == query_id_of(cp)) {
    if (st.focus_before != 0) host.request_focus(st.focus_before);
    else host.clear_focus();
  }
  // Cleared so that the next opening records the focus afresh in query_row.
  st.focus_before = 0;
  st.focus_taken = false;
}

}  // namespace

CommandPalette make() { return CommandPalette{}; }
void push(CommandPalette& p, PaletteEntry e) { p.entries.push_back(std::move(e)); }
void clear(CommandPalette& p) { p.entries.clear(); }

// Writes the stored state directly. Opening by the shortcut clears the query again, so the text
// survives when the caller opens the palette through cp.open.
void set_query(CommandPalette& p, Host& host, std::string_view text) {
  host.get_or<PaletteState>(p.id, PaletteState{}).query = std::string(text);
}

// A word starts at index 0, after a character that is not alphanumeric, or at a capital after a
// lower-case letter: the F of "openFile" counts, the S of "HTTPServer" does not.
bool is_word_start(const std::u32string& t, std::size_t p) {
  if (p == 0) return true;
  if (p >= t.size()) return false;
  char32_t prev = t[p - 1], cur = t[p];
  if (!unicode::is_alphanumeric(prev)) return true;
  return unicode::is_uppercase(cur) && is_lower(prev);
}

// Matches the query as a subsequence of the text, ignoring case and the query's white space, and
// gives nothing when a character cannot be placed. Positions count code points, not bytes, and
// they rise strictly. An empty query matches with a default Match.
std::optional<Match> fuzzy_match(std::string_view query, std::string_view text) {
  std::u32string q;
  for (char32_t c : unicode::code_points(query)) {
    if (unicode::is_white_space(c)) continue;
    q += lower_full(c);
  }
  if (q.empty()) return Match{};
  std::u32string t = unicode::code_points(text);
  std::u32string lowered;
  lowered.reserve(t.size());
  for (char32_t c : t) lowered.push_back(lower_first(c));

  std::vector<std::size_t> pos;
  std::size_t from = 0;
  for (std::size_t k = 0; k < q.size(); ++k) {
    std::size_t p = lowered.find(q[k], from);
    if (p == std::u32string::npos) return std::nullopt;
    // A match at the very start, or right after the previous one, is kept; otherwise a later word
    // start is preferred. For "pt" in "Split track", p stays at 1 and t moves from 4 to the start
    // of "track" at 6.
    bool keep = (k == 0 && p == 0) || (!pos.empty() && p == pos.back() + 1);
    if (!keep) {
      std::size_t o = p;
      while (o < lowered.size() && !(lowered[o] == q[k] && is_word_start(t, o))) ++o;
      // The jump is made only if the rest of the query still fits behind it. For "at" in "cat a",
      // the a at 4 leaves no t, so the a at 1 is kept.
      if (o < lowered.size() && (k + 1 == q.size() || fits_after(lowered, q, k + 1, o))) p = o;
    }
    pos.push_back(p);
    from = p + 1;
  }
  std::int32_t score = 0;
  for (std::size_t i = 0; i < pos.size(); ++i) {
    // "sf" in "Save file" matches at 0 and 5: 22 for each word start, minus 4 for the gap, plus 20
    // for matching at the front, minus 9 / 8 = 1 for length, which makes 59.
    score += is_word_start(t, pos[i]) ? 22 : 10;
    if (i + 1 < pos.size()) {
      std::size_t gap = pos[i + 1] - pos[i];
      score += gap == 1 ? 15 : -std::int32_t(std::min<std::size_t>(gap - 1, 8));
    }
  }
  if (pos.front() == 0) score += 20;
  score -= std::int32_t(std::min<std::size_t>(t.size() / 8, 6));
  return Match{score, std::move(pos)};
}

// Ranks an entry by the better of its title and its best keyword or group. The title gains 5 and
// the others lose 10, so a keyword must beat the title by more than 15: a title at 40 and a
// keyword at 55 both end at 45, and the title wins the tie.
std::optional<PaletteResult> score_entry(std::string_view query, const PaletteEntry& e, std::size_t index) {
  std::optional<Match> title = fuzzy_match(query, e.title);
  std::optional<std::int32_t> other;
  auto consider = [&](std::string_view text) {
    if (auto m = fuzzy_match(query, text)) {
      std::int32_t s = m->score - 10;
      if (!other || s >= *other) other = s;
    }
  };
  for (const std::string& k : e.keywords) consider(k);
  if (e.group) consider(*e.group);
  if (!title && !other) return std::nullopt;
  PaletteResult r;
  r.entry = index;
  if (title && (!other || title->score + 5 >= *other)) {
    r.score = title->score + 5;
    r.positions = std::move(title->positions);
  } else {
    // Positions stay empty here, since they would point into a keyword or group and not into the
    // title that is drawn.
    r.score = *other;
  }
  return r;
}

std::vector<PaletteResult> filter(std::string_view query, const std::vector<PaletteEntry>& entries) {
  std::vector<PaletteResult> out;
  // A blank query keeps the caller's order, which the group headings in result_list depend on.
  if (unicode::trim(query).empty()) {
    for (std::size_t i = 0; i < entries.size(); ++i) out.push_back({i, {}, 0});
    return out;
  }
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (auto r = score_entry(query, entries[i], i)) out.push_back(std::move(*r));
  // Stable, so entries with equal scores keep the caller's order and do not swap places as the
  // user types.
  std::stable_sort(out.begin(), out.end(), [](const PaletteResult& a, const PaletteResult& b) { return a.score > b.score; });
  return out;
}

namespace {

// One frame of an open palette, drawn in steps: the keys, the backdrop and
// panel, the query row, the result list and the footer.
struct PaletteFrame {
  CommandPalette& cp;
  Host& host;
  Palette pal;
  // A copy, not a reference: changes are lost unless it is put back under cp.id.
  PaletteState st;
  std::vector<PaletteResult> results;
  std::optional<std::size_t> chosen;
  std::optional<std::size_t> clicked;
  bool enter = false;  // run the selection once this frame's typing is in the query
  bool backdrop_clicked = false;
  float w = 0;
  Id panel_id = 0;

  PaletteFrame(CommandPalette& cp, Ui& ui)
      : cp(cp), host(ui.host()), pal(theme(ui)), st(host.get_or<PaletteState>(cp.id, PaletteState{})) {
    // Filtered by last frame's query, because keys needs a list to move in before the field has
    // run.
    results = filter(st.query, cp.entries);
  }

  // Up and Down move the selection round the list, Enter runs it; returns
  // false when Escape closed the palette.
  bool keys() {
    std::size_t n = results.size();
    // Guards the remainders below and n - 1 against an empty list.
    if (n > 0) {
      if (plain_press(host, Key::Up)) {
        // Adding n before subtracting keeps the unsigned value from wrapping: from row 0 of 5, (0
        // + 5 - 1) % 5 is 4.
        st.selected = (st.selected + n - 1) % n;
        st.scroll_to_selected = true;
      }
      if (plain_press(host, Key::Down)) {
        st.selected = (st.selected + 1) % n;
        st.scroll_to_selected = true;
      }
      // The list may have shrunk since the index was stored.
      st.selected = std::min(st.selected, n - 1);
    }
    // Only noted here. show acts on it after query_row, when the typing of this frame is in the
    // query.
    enter = plain_press(host, Key::Enter);
    if (plain_press(host, Key::Escape)) {
      cp.open = false;
      let_go_of_keyboard(cp, host, st);
      // show returns at once after this, so the state has to be stored here.
      host.put(cp.id, st);
      return false;
    }
    return true;
  }

  // Backdrop and panel; returns the panel's body area.
  Ui panel(Ui& ui) {
    Ui m = ui.modal(make_id("backdrop", cp.id), times(pal.scrim, 0.6f), &backdrop_clicked);
    Vec2 screen = host.input().screen;
    // Up to 600 wide with 16 points free on either side: a screen 500 wide gives 468.
    w = std::min(screen.x - 32, 600.0f);
    float top = std::max(screen.y * 0.16f, 24.0f);
    float left = screen.x / 2 - w / 2;
    panel_id = make_id("panel", cp.id);
    // The height that footer stored last frame; it is 0 the first time, so that frame draws the
    // contents before the panel has its size.
    float panel_h = host.get_or<float>(make_id("height", panel_id), 0.0f);
    Rect panel_rect = Rect::from_size({left, top}, {w, panel_h});
    m.interact(panel_rect, panel_id, Sense::Absorb);
    m.shadow(panel_rect, 12, 64, {0, 24}, pal.shadow);
    m.rect(panel_rect, 12, pal.surface, 1, pal.border);
    // As tall as the screen, so the contents do not depend on the remembered height.
    Ui body = m.child(Rect::from_size({left, top}, {w, screen.y}));
    body.set_spacing({0, 0});
    return body;
  }

  void query_row(Ui& body) {
    Rect qrow = body.allocate({w, 52});
    float mid = qrow.center().y;
    paint_text_centered(body, icons::kMagnifier, qrow.min.x + 26, mid, 18, pal.text_muted);
    FontChoice qfont{FontFamily::Proportional, 15};
    float qtop = std::round(mid - cap_height(body, qfont));
    float qh = body.measure_text("Hg", qfont).y;
    Id query_id = query_id_of(cp);
    if (host.focused() != query_id) {
      // Recorded once per opening. Later frames that have to ask for the focus again must not
      // overwrite the control to return to.
      if (!st.focus_taken) st.focus_before = host.focused();
      st.focus_taken = true;
      host.request_focus(query_id);
    }
    TextEditOptions o = text_edit_options(body, qfont);
    o.hint = cp.placeholder;
    o.label = cp.placeholder;
    // Edits st.query in place, which show detects by comparing it with a copy taken earlier.
    body.text_edit({{qrow.min.x + 48, qtop}, {qrow.max.x - 64, qtop + qh}}, query_id, st.query, o);
    keycaps_in_rect(body, Rect::from_size({qrow.max.x - 34 - 16, mid - 9}, {32, 18}), caps({"esc"}));
    body.line({qrow.min.x, qrow.max.y - 0.5f}, {qrow.max.x, qrow.max.y - 0.5f}, 1, pal.hairline);
  }

  // One result row: the selection wash, the icon, the title with its matched
  // characters stressed, the hint and the shortcut's caps.
  void result_row(Ui& list, std::size_t ri, Rect row) {
    const PaletteEntry& e = cp.entries[results[ri].entry];
    Rect R{{row.min.x + 8, row.min.y + 1}, {row.max.x - 8, row.max.y - 1}};
    float rmid = R.center().y;
    float x = R.min.x + 12;
    bool sel = ri == st.selected;
    if (sel) list.fill_rect(R, 8, pal.accent_soft);
    if (e.icon) {
      paint_text_centered(list, *e.icon, x + 8, rmid, 16, sel ? pal.text : pal.text_secondary);
      x += 28;
    }
    TextLayout tl;
    // Split by code points, as in fuzzy_match, so that ci can be looked up among the positions.
    // One section per character lets a match have its own weight and colour.
    std::u32string chars = unicode::code_points(e.title);
    const auto& ps = results[ri].positions;
    for (std::size_t ci = 0; ci < chars.size(); ++ci) {
      bool hit = std::find(ps.begin(), ps.end(), ci) != ps.end();
      std::string one;
      unicode::append_utf8(one, chars[ci]);
      tl.sections.push_back({one, 0, hit ? font(2, 13) : font(0, 13), hit ? pal.accent_hover : pal.text, 0});
    }
    Galley g = layout_galley(host, tl);
    Vec2 tp{std::round(x), std::round(rmid - cap_height(list, font(0, 13)))};
    list.galley(tp, g);
    if (e.hint) paint_text(list, *e.hint, FontChoice{FontFamily::Proportional, 12}, pal.text_muted, tp.x + g.size.x + 8, rmid, 0);
    if (e.shortcut) {
      std::vector<std::string> keys = shortcut_keys(*e.shortcut);
      float k = float(keys.size());
      // Named keys ("Space", "Shift") are wider than a letter's cap: the
      // rect grows to the caps so that none is cut.
      const Keycaps shown = caps(keys);
      float W = std::max(18 * k + 3 * (k - 1) + 4, keycaps_width(list, shown));
      keycaps_in_rect(list, {{R.max.x - 12 - W, rmid - 9}, {R.max.x - 12, rmid + 9}}, shown);
    }
  }

  // Result list: at most 360 high, scrolled by the wheel and by the keyboard.
  void result_list(Ui& body) {
    float& content_h = host.get_or<float>(make_id("content", panel_id), 0.0f);
    float& scroll = host.get_or<float>(make_id("scroll", panel_id), 0.0f);
    // Last frame's content height, held between 64 and 360: three plain rows with the margins, 8 +
    // 3 * 38 + 6 = 128, need no scrolling.
    float view_h = std::min(std::max(content_h, 64.0f), 360.0f);
    Rect view = body.allocate({w, view_h});
    if (view.contains(host.input().pointer) && std::isfinite(host.input().scroll.y)) scroll -= host.input().scroll.y;
    // Also pulls the offset back when a narrower query has shortened the list.
    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, content_h - view_h));
    Ui list = body.child(Rect::from_size({view.min.x, view.min.y - scroll}, {w, 1e6f}));
    list.set_clip(view);
    list.set_spacing({0, 0});
    list.allocate({w, 8});
    bool blank = unicode::trim(st.query).empty();
    if (results.empty()) {
      Rect r = list.allocate({w, 72});
      paint_text(list, "No matching commands", FontChoice{FontFamily::Proportional, 13}, pal.text_muted, r.center().x,
                 r.center().y, 1);
    } else {
      const std::string* prev_group = nullptr;
      for (std::size_t ri = 0; ri < results.size(); ++ri) {
        const PaletteEntry& e = cp.entries[results[ri].entry];
        // Headings belong to the blank query, where the caller's order holds. One appears wherever
        // the group changes, so a group whose entries are not adjacent gets its heading more than
        // once.
        if (blank) {
          if (!e.group) {
            prev_group = nullptr;
          } else if (!prev_group || *prev_group != *e.group) {
            if (prev_group) list.allocate({w, 4});
            Rect hr = list.allocate({w, 26});
            paint_text(list, unicode::to_upper(*e.group), font(1, 11), pal.text_muted, hr.min.x + 20, hr.center().y + 2, 0);
            prev_group = &*e.group;
          }
        }
        Rect row = list.allocate({w, 38});
        // The id comes from the entry and not from the row number, so it follows an entry that
        // filtering moves. Entries in one palette therefore need distinct ids.
        Response rr = list.interact(row, make_id("row", make_id(e.id, cp.id)), Sense::Click);
        bool sel = ri == st.selected;
        if (list.is_visible(row)) result_row(list, ri, row);
        AccessNode an;
        an.id = rr.id;
        an.role = Role::MenuItem;
        an.label = e.title;
        an.selected = sel;
        an.rect = row;
        list.access(std::move(an));
        // The keys type into the query and move the highlight: the row they
        // are on is where a reader's focus is.
        if (sel) host.mark_access_focus(rr.id);
        Vec2 d = host.pointer_delta();
        // Hovering selects only while the pointer moves; otherwise a list scrolled by the keys
        // under a resting pointer would steal the selection.
        if (rr.hovered && (d.x != 0 || d.y != 0)) st.selected = ri;
        if (sel && st.scroll_to_selected) {
          // Offsets within the content, free of the scroll. With a view 360 high, a row ending at
          // 390 sets the scroll to 30, and a row above the view is brought to its top edge. The
          // new offset places the rows from the next frame.
          float rel_top = row.min.y - (view.min.y - scroll), rel_bottom = row.max.y - (view.min.y - scroll);
          if (rel_top < scroll) scroll = rel_top;
          else if (rel_bottom > scroll + view_h) scroll = rel_bottom - view_h;
          st.scroll_to_selected = false;
        }
        if (rr.clicked) clicked = ri;
      }
    }
    list.allocate({w, 6});
    // Measured after the bottom margin, for the view height and scroll limit of the next frame.
    content_h = list.used().height();
  }

  void footer(Ui& body) {
    Rect foot = body.allocate({w, 36});
    float fm = foot.center().y, L = foot.min.x;
    body.line({L, foot.min.y + 0.5f}, {foot.max.x, foot.min.y + 0.5f}, 1, pal.hairline);
    FontChoice small{FontFamily::Proportional, 12};
    keycaps_in_rect(body, {{L + 16, fm - 9}, {L + 55, fm + 9}}, caps({"↑", "↓"}));
    Rect nav = paint_text(body, "Navigate", small, pal.text_muted, L + 61, fm, 0);
    float x = nav.max.x + 16;
    keycaps_in_rect(body, {{x, fm - 9}, {x + 18, fm + 9}}, caps({"↩"}));
    Rect run = paint_text(body, "Run", small, pal.text_muted, x + 24, fm, 0);
    x = run.max.x + 16;
    keycaps_in_rect(body, {{x, fm - 9}, {x + 26, fm + 9}}, caps({"esc"}));
    paint_text(body, "Close", small, pal.text_muted, x + 32, fm, 0);
    // Has to come after the last allocation, because panel draws its box next frame from this
    // height.
    host.get_or<float>(make_id("height", panel_id), 0.0f) = body.used().height();
  }
};

}  // namespace

std::optional<std::string> show(CommandPalette& cp, Ui& ui) {
  Host& host = ui.host();
  if (consume_shortcut(host, cp.shortcut)) {
    cp.open = !cp.open;
    if (cp.open) {
      PaletteState& st = host.get_or<PaletteState>(cp.id, PaletteState{});
      // Opening by the shortcut starts afresh; a caller that sets cp.open itself gets the query
      // and selection left from before.
      st.query.clear();
      st.selected = 0;
      st.focus_before = 0;
      st.focus_taken = false;
    } else {
      let_go_of_keyboard(cp, host, host.get_or<PaletteState>(cp.id, PaletteState{}));
    }
  }
  if (!cp.open) return std::nullopt;

  PaletteFrame f(cp, ui);
  std::string query_before = f.st.query;
  if (!f.keys()) return std::nullopt;
  Ui body = f.panel(ui);
  f.query_row(body);
  // Letters typed in the same frame as Enter (a busy window gets them
  // together) narrow the list before Enter runs its first entry.
  if (f.st.query != query_before) {
    // Results and selection are renewed together before the list is drawn, so st.selected does not
    // refer to the old order.
    f.results = filter(f.st.query, cp.entries);
    f.st.selected = 0;
  }
  // Kept as an index into cp.entries. With no results, Enter does nothing and the palette stays
  // open.
  if (f.enter && !f.results.empty()) f.chosen = f.results[std::min(f.st.selected, f.results.size() - 1)].entry;
  f.result_list(body);
  f.footer(body);

  // A click wins over Enter in the same frame. It indexes the results just drawn, which must not
  // be filtered again before this.
  if (f.clicked) f.chosen = f.results[*f.clicked].entry;
  // Repeated because hovering in result_list may have moved the selection in the frame that
  // changed the query.
  if (f.st.query != query_before) f.st.selected = 0;
  if (f.backdrop_clicked) cp.open = false;
  if (f.chosen) cp.open = false;
  // Runs before the put, so that the cleared focus fields are what gets stored.
  if (!cp.open) let_go_of_keyboard(cp, host, f.st);
  host.put(cp.id, f.st);
  if (f.chosen) return cp.entries[*f.chosen].id;
  return std::nullopt;
}

}  // namespace palvoro::ui_kit::command_palette
