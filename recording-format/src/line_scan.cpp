#include "recording-format/src/line_scan.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace palvoro::line_scan {
namespace {

enum class Kind : std::uint8_t { Null, True, False, Unsigned, Negative, Float, String, StringList, Object };

struct Value {
  Kind kind = Kind::Null;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string_view s;
  std::uint16_t first = 0;  // a list's strings or an object's members
  std::uint16_t count = 0;
};

struct Member {
  std::string_view key;
  Value value;
};

// One line as a flat object whose values are scalars, lists of plain
// strings, or objects of scalars. `parse` says false for anything else.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  bool parse() {
    ws();
    if (!object(top_, top_count_, false)) return false;
    ws();
    return i_ == s_.size();
  }

  std::span<const Member> top() const { return {top_.data(), top_count_}; }
  std::span<const Member> inner(const Value& v) const { return {inner_.data() + v.first, v.count}; }
  std::span<const std::string_view> strings(const Value& v) const { return {strings_.data() + v.first, v.count}; }

 private:
  static constexpr std::size_t kTop = 32, kInner = 32, kStrings = 32;

  bool more() const { return i_ < s_.size(); }
  char peek() const { return s_[i_]; }

  void ws() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n')) ++i_;
  }

  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // A string of printable ASCII without escapes.
  bool plain_string(std::string_view& out) {
    if (!more() || peek() != '"') return false;
    const std::size_t begin = ++i_;
    while (more()) {
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        out = s_.substr(begin, i_ - begin);
        ++i_;
        return true;
      }
      if (c < 0x20 || c == '\\' || c >= 0x80) return false;
      ++i_;
    }
    return false;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // The number grammar and classes of the full reader; numbers beyond a
  // double's range are left to it.
  bool number(Value& v) {
    const std::size_t begin = i_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++i_;
      if (!more() || !digit(peek())) return false;
    }
    if (!more()) return false;
    if (peek() == '0') {
      ++i_;
      if (more() && digit(peek())) return false;
    } else {
      while (more() && digit(peek())) ++i_;
    }
    bool is_float = false;
    if (more() && peek() == '.') {
      is_float = true;
      ++i_;
      if (!more() || !digit(peek())) return false;
      while (more() && digit(peek())) ++i_;
    }
    if (more() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++i_;
      if (more() && (peek() == '+' || peek() == '-')) ++i_;
      if (!more() || !digit(peek())) return false;
      while (more() && digit(peek())) ++i_;
    }
    const std::string_view text = s_.substr(begin, i_ - begin);
    if (!is_float) {
      const std::string_view mag = negative ? text.substr(1) : text;
      std::uint64_t u = 0;
      auto [p, ec] = std::from_chars(mag.data(), mag.data() + mag.size(), u);
      if (ec != std::errc() || p != mag.data() + mag.size()) return false;
      if (!negative || u == 0) {
        v.kind = Kind::Unsigned;
        v.u = u;
        return true;
      }
      if (u > static_cast<std::uint64_t>(INT64_MAX) + 1) return false;
      v.kind = Kind::Negative;
      v.i = static_cast<std::int64_t>(0 - u);
      return true;
    }
    double d = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec != std::errc() || p != text.data() + text.size()) return false;
    v.kind = Kind::Float;
    v.f = d;
    return true;
  }

  bool value(Value& v, bool nested) {
    if (!more()) return false;
    switch (peek()) {
      case '{': {
        if (nested) return false;
        return object(inner_, v.count, true, &v.first) && (v.kind = Kind::Object, true);
      }
      case '[':
        return !nested && string_list(v);
      case '"':
        v.kind = Kind::String;
        return plain_string(v.s);
      case 't':
        v.kind = Kind::True;
        return literal("true");
      case 'f':
        v.kind = Kind::False;
        return literal("false");
      case 'n':
        v.kind = Kind::Null;
        return literal("null");
      default:
        return (peek() == '-' || digit(peek())) && number(v);
    }
  }

  bool string_list(Value& v) {
    ++i_;  // '['
    v.kind = Kind::StringList;
    v.first = static_cast<std::uint16_t>(strings_used_);
    v.count = 0;
    ws();
    if (more() && peek() == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      ws();
      if (strings_used_ == kStrings) return false;
      if (!plain_string(strings_[strings_used_])) return false;
      ++strings_used_;
      ++v.count;
      ws();
      if (!more()) return false;
      if (peek() == ']') {
        ++i_;
        return true;
      }
      if (peek() != ',') return false;
      ++i_;
    }
  }

  template <std::size_t N>
  bool object(std::array<Member, N>& store, std::uint16_t& count, bool nested, std::uint16_t* first = nullptr) {
    if (!more() || peek() != '{') return false;
    ++i_;
    std::size_t& used = nested ? inner_used_ : top_used_;
    if (first) *first = static_cast<std::uint16_t>(used);
    count = 0;
    ws();
    if (more() && peek() == '}') {
      ++i_;
      return true;
    }
    for (;;) {
      ws();
      if (used == N) return false;
      Member& m = store[used];
      if (!plain_string(m.key)) return false;
      ws();
      if (!more() || peek() != ':') return false;
      ++i_;
      ws();
      m.value = Value{};
      if (!value(m.value, nested)) return false;
      // A nested object may have been stored meanwhile; this member keeps its slot.
      ++used;
      ++count;
      ws();
      if (!more()) return false;
      if (peek() == '}') {
        ++i_;
        return true;
      }
      if (peek() != ',') return false;
      ++i_;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::array<Member, kTop> top_{};
  std::array<Member, kInner> inner_{};
  std::array<std::string_view, kStrings> strings_{};
  std::uint16_t top_count_ = 0;
  std::size_t top_used_ = 0;
  std::size_t inner_used_ = 0;
  std::size_t strings_used_ = 0;
};

// Field readers: false when the value is not certainly what the full reader
// accepts.
bool as_double(const Value& v, double& out) {
  switch (v.kind) {
    case Kind::Unsigned:
      out = static_cast<double>(v.u);
      return true;
    case Kind::Negative:
      out = static_cast<double>(v.i);
      return true;
    case Kind::Float:
      out = v.f;
      return true;
    default:
      return false;
  }
}

bool as_i64(const Value& v, std::int64_t& out) {
  if (v.kind == Kind::Unsigned && v.u <= static_cast<std::uint64_t>(INT64_MAX)) {
    out = static_cast<std::int64_t>(v.u);
    return true;
  }
  if (v.kind == Kind::Negative) {
    out = v.i;
    return true;
  }
  return false;
}

bool as_u64(const Value& v, std::uint64_t& out) {
  if (v.kind != Kind::Unsigned) return false;
  out = v.u;
  return true;
}

bool as_bool(const Value& v, bool& out) {
  if (v.kind != Kind::True && v.kind != Kind::False) return false;
  out = v.kind == Kind::True;
  return true;
}

bool as_string(const Value& v, std::string& out) {
  if (v.kind != Kind::String) return false;
  out.assign(v.s);
  return true;
}

bool as_list(const Scanner& sc, const Value& v, std::vector<std::string>& out) {
  if (v.kind != Kind::StringList) return false;
  out.clear();
  out.reserve(v.count);
  for (auto s : sc.strings(v)) out.emplace_back(s);
  return true;
}

bool as_button(const Value& v, MouseButton& out) {
  if (v.kind != Kind::String) return false;
  if (v.s == "left") {
    out = MouseButton::Left;
  } else if (v.s == "right") {
    out = MouseButton::Right;
  } else if (v.s == "other") {
    out = MouseButton::Other;
  } else {
    return false;
  }
  return true;
}

bool as_rect(const Scanner& sc, const Value& v, Rect& out) {
  if (v.kind != Kind::Object) return false;
  bool seen[4] = {};
  double* fields[4] = {&out.x, &out.y, &out.width, &out.height};
  constexpr std::string_view keys[4] = {"x", "y", "width", "height"};
  for (const Member& m : sc.inner(v)) {
    for (int k = 0; k < 4; ++k) {
      if (m.key != keys[k]) continue;
      if (seen[k] || !as_double(m.value, *fields[k])) return false;
      seen[k] = true;
    }
  }
  return seen[0] && seen[1] && seen[2] && seen[3];
}

// Marks a key as met; false when it was met before.
bool first_time(std::uint32_t& seen, int bit) {
  if (seen & (1u << bit)) return false;
  seen |= 1u << bit;
  return true;
}

// Keys of each event kind, in the order of `InputEventKind`.
constexpr std::string_view kTags[8] = {"mouseMove", "mouseDown", "mouseUp", "scroll",
                                       "keyDown",   "keyUp",     "modifiersChanged", "cursorChanged"};

// Reads one kind field into `kind`; -1 when the key is not one of the kind's,
// 0 when the value is not certainly right, else 1 + the field's bit.
int kind_field(const Scanner& sc, InputEventKind& kind, std::string_view key, const Value& v) {
  auto pointer = [&](auto& e, int base) -> int {
    if (key == "x") return as_double(v, e.x) ? base + 1 : 0;
    if (key == "y") return as_double(v, e.y) ? base + 2 : 0;
    return -1;
  };
  return std::visit(
      [&](auto& e) -> int {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, input::MouseMove>) {
          if (int r = pointer(e, 0); r >= 0) return r;
          if (key == "dragging") return as_bool(v, e.dragging) ? 3 : 0;
        } else if constexpr (std::is_same_v<E, input::MouseDown> || std::is_same_v<E, input::MouseUp>) {
          if (int r = pointer(e, 0); r >= 0) return r;
          if (key == "button") return as_button(v, e.button) ? 3 : 0;
          if (key == "clickCount") return as_i64(v, e.click_count) ? 4 : 0;
        } else if constexpr (std::is_same_v<E, input::Scroll>) {
          if (int r = pointer(e, 0); r >= 0) return r;
          if (key == "deltaX") return as_double(v, e.delta_x) ? 3 : 0;
          if (key == "deltaY") return as_double(v, e.delta_y) ? 4 : 0;
        } else if constexpr (std::is_same_v<E, input::KeyDown>) {
          if (key == "keyCode") return as_i64(v, e.key_code) ? 1 : 0;
          if (key == "modifiers") return as_list(sc, v, e.modifiers) ? 2 : 0;
          if (key == "characters") {
            if (v.kind == Kind::Null) return 3;
            std::string text;
            if (!as_string(v, text)) return 0;
            e.characters = std::move(text);
            return 3;
          }
          if (key == "isRepeat") return as_bool(v, e.is_repeat) ? 4 : 0;
        } else if constexpr (std::is_same_v<E, input::KeyUp>) {
          if (key == "keyCode") return as_i64(v, e.key_code) ? 1 : 0;
          if (key == "modifiers") return as_list(sc, v, e.modifiers) ? 2 : 0;
        } else if constexpr (std::is_same_v<E, input::ModifiersChanged>) {
          if (key == "modifiers") return as_list(sc, v, e.modifiers) ? 1 : 0;
        } else if constexpr (std::is_same_v<E, input::CursorChanged>) {
          if (key == "cursorId") return as_string(v, e.cursor_id) ? 1 : 0;
        }
        return -1;
      },
      kind);
}

// The bits of the fields a kind requires ("characters" may be absent).
constexpr std::uint32_t kRequired[8] = {0b111, 0b1111, 0b1111, 0b1111, 0b1011, 0b11, 0b1, 0b1};

InputEventKind make_kind(std::size_t tag) {
  switch (tag) {
    case 0:
      return input::MouseMove{};
    case 1:
      return input::MouseDown{};
    case 2:
      return input::MouseUp{};
    case 3:
      return input::Scroll{};
    case 4:
      return input::KeyDown{};
    case 5:
      return input::KeyUp{};
    case 6:
      return input::ModifiersChanged{};
    default:
      return input::CursorChanged{};
  }
}

}  // namespace

std::optional<InputEvent> input_event(std::string_view line) {
  Scanner sc(line);
  if (!sc.parse()) return std::nullopt;
  const Value* type = nullptr;
  for (const Member& m : sc.top()) {
    if (m.key != "type") continue;
    if (type) return std::nullopt;
    type = &m.value;
  }
  if (!type || type->kind != Kind::String) return std::nullopt;
  std::size_t tag = 0;
  while (tag < 8 && kTags[tag] != type->s) ++tag;
  if (tag == 8) return std::nullopt;

  InputEvent e;
  e.kind = make_kind(tag);
  std::uint32_t times = 0;
  std::uint32_t fields = 0;
  for (const Member& m : sc.top()) {
    if (m.key == "type") continue;
    if (m.key == "unixMs") {
      if (!first_time(times, 0) || !as_double(m.value, e.unix_ms)) return std::nullopt;
      continue;
    }
    if (m.key == "processMs") {
      if (!first_time(times, 1) || !as_double(m.value, e.process_ms)) return std::nullopt;
      continue;
    }
    const int r = kind_field(sc, e.kind, m.key, m.value);
    if (r == 0 || (r > 0 && !first_time(fields, r - 1))) return std::nullopt;
  }
  if (times != 0b11 || (fields & kRequired[tag]) != kRequired[tag]) return std::nullopt;
  return e;
}

std::optional<ClickElement> click_element(std::string_view line) {
  Scanner sc(line);
  if (!sc.parse()) return std::nullopt;
  ClickElement c;
  std::uint32_t seen = 0;
  for (const Member& m : sc.top()) {
    const std::string_view k = m.key;
    const Value& v = m.value;
    bool good = true;
    if (k == "processMs") {
      good = first_time(seen, 0) && as_double(v, c.process_ms);
    } else if (k == "x") {
      good = first_time(seen, 1) && as_double(v, c.x);
    } else if (k == "y") {
      good = first_time(seen, 2) && as_double(v, c.y);
    } else if (k == "role") {
      good = first_time(seen, 3) && as_string(v, c.role);
    } else if (k == "subrole") {
      good = first_time(seen, 4) && as_string(v, c.subrole);
    } else if (k == "name") {
      good = first_time(seen, 5) && as_string(v, c.name);
    } else if (k == "frame") {
      good = first_time(seen, 6);
      if (good && v.kind != Kind::Null) {
        Rect r;
        good = as_rect(sc, v, r);
        c.frame = r;
      }
    } else if (k == "app") {
      good = first_time(seen, 7) && as_string(v, c.app);
    } else if (k == "secure") {
      good = first_time(seen, 8) && as_bool(v, c.secure);
    }
    if (!good) return std::nullopt;
  }
  return c;
}

std::optional<CaptureGeometry> capture_geometry(std::string_view line) {
  Scanner sc(line);
  if (!sc.parse()) return std::nullopt;
  CaptureGeometry g;
  std::uint32_t seen = 0;
  for (const Member& m : sc.top()) {
    bool good = true;
    if (m.key == "processMs") {
      good = first_time(seen, 0) && as_double(m.value, g.process_ms);
    } else if (m.key == "session") {
      good = first_time(seen, 1) && as_u64(m.value, g.session);
    } else if (m.key == "bounds") {
      good = first_time(seen, 2) && as_rect(sc, m.value, g.bounds);
    } else if (m.key == "contentRect") {
      good = first_time(seen, 3) && as_rect(sc, m.value, g.content_rect);
    }
    if (!good) return std::nullopt;
  }
  if (seen != 0b1111) return std::nullopt;
  return g;
}

}  // namespace palvoro::line_scan
