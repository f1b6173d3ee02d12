/*
 * Converts input events to and from lines of JSON, and maps virtual keys to the key codes that
 * events store. An event is one flat object: json_read takes the times and then the kind from it,
 * and json_write builds the two parts and merges them. Both directions use the same descriptions,
 * so changing a field there changes reading and writing together. The key functions share a table
 * filled at compile time, and is_non_text_key judges the codes that come out of it, not virtual
 * keys.
 */
#include "recording-format/src/input_events.h"

#include <array>

#include "base/src/json/record.h"

namespace palvoro {

// The names pair with the enumerators by position, so the two lists must keep the same order.
constexpr auto kMouseButton = json::enumeration<MouseButton>("MouseButton", {"left", "right", "other"});
PV_JSON_IMPL(MouseButton, kMouseButton)

namespace {

using namespace input;

// The alternatives stand in the order of the InputEventKind variant; keep the two in step.
// "characters" is the one field marked optional.
constexpr auto kInputEventKind = json::tagged<InputEventKind>(
    "InputEventKind", "type",  //
    json::alt("mouseMove", json::record<MouseMove>("InputEventKind::MouseMove",  //
                                                   json::req("x", &MouseMove::x),  //
                                                   json::req("y", &MouseMove::y),
                                                   json::req("dragging", &MouseMove::dragging))),
    json::alt("mouseDown", json::record<MouseDown>("InputEventKind::MouseDown",  //
                                                   json::req("x", &MouseDown::x),  //
                                                   json::req("y", &MouseDown::y),
                                                   json::req("button", &MouseDown::button),
                                                   json::req("clickCount", &MouseDown::click_count))),
    json::alt("mouseUp", json::record<MouseUp>("InputEventKind::MouseUp",  //
                                               json::req("x", &MouseUp::x),  //
                                               json::req("y", &MouseUp::y),  //
                                               json::req("button", &MouseUp::button),
                                               json::req("clickCount", &MouseUp::click_count))),
    json::alt("scroll", json::record<Scroll>("InputEventKind::Scroll",  //
                                             json::req("x", &Scroll::x),  //
                                             json::req("y", &Scroll::y),  //
                                             json::req("deltaX", &Scroll::delta_x),
                                             json::req("deltaY", &Scroll::delta_y))),
    json::alt("keyDown", json::record<KeyDown>("InputEventKind::KeyDown",  //
                                               json::req("keyCode", &KeyDown::key_code),
                                               json::req("modifiers", &KeyDown::modifiers),
                                               json::opt("characters", &KeyDown::characters),
                                               json::req("isRepeat", &KeyDown::is_repeat))),
    json::alt("keyUp", json::record<KeyUp>("InputEventKind::KeyUp",  //
                                           json::req("keyCode", &KeyUp::key_code),
                                           json::req("modifiers", &KeyUp::modifiers))),
    json::alt("modifiersChanged", json::record<ModifiersChanged>("InputEventKind::ModifiersChanged",
                                                                 json::req("modifiers", &ModifiersChanged::modifiers))),
    json::alt("cursorChanged", json::record<CursorChanged>("InputEventKind::CursorChanged",
                                                           json::req("cursorId", &CursorChanged::cursor_id))));

constexpr auto kEventTimes = json::record<InputEvent>("InputEvent",  //
                                                      json::req("unixMs", &InputEvent::unix_ms),
                                                      json::req("processMs", &InputEvent::process_ms));

}  // namespace

Status json_read(json::In in, InputEvent& out) {
  // Clears what a reused object held before. After a failure out may be partly filled, so use it
  // on success alone.
  out = InputEvent{};
  if (in.kind() != json::Kind::Object) return tl::unexpected(in.invalid_type("struct InputEvent"));
  PV_TRY(json::read_keyed(in, out, kEventTimes, "type"));
  // Reads from the same object as the times, not from a nested one, which is why the keys of both
  // share one level.
  return json::read_with(kInputEventKind, in, out.kind);
}

json::OValue json_write(const InputEvent& v, const json::WriteOpts& o) {
  json::OValue obj = json::write_with(kEventTimes, v, o);
  json::OValue kind = json::write_with(kInputEventKind, v.kind, o);
  // The times come first and the kind's keys follow. A kind field named unixMs or processMs would
  // overwrite the time, so those names are taken.
  for (auto& [key, value] : kind.items()) obj[key] = std::move(value);
  return obj;
}

std::string input_event_line(const InputEvent& event) {
  constexpr json::WriteOpts kLine{false, false};
  std::string line = json::dump_compact(json_write(event, kLine));
  // The line feed is part of the returned string, so a caller can append record and ending in a
  // single write.
  line += '\n';
  return line;
}

namespace events {
namespace {

// Key codes by virtual key; -1 where the table lists none.
constexpr std::array<std::int16_t, 256> make_key_table() {
  std::array<std::int16_t, 256> t{};
  // The filler is -1 because 0 is a real code, that of the letter A; with zeros left in place,
  // unlisted keys would read as A.
  for (auto& c : t) c = -1;
  // Letters A..Z.
  constexpr std::int16_t letters[26] = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                        45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
  // The letters' virtual keys are their ASCII capitals: i = 2 sets t[0x43], the letter C, to 8.
  for (int i = 0; i < 26; ++i) t[0x41 + i] = letters[i];
  // Digits 0..9 on the main block and on the keypad.
  constexpr std::int16_t digits[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
  constexpr std::int16_t keypad[10] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
  // Main digits start at 0x30 and keypad digits at 0x60, so 5 is 23 on the main block and 87 on
  // the keypad.
  for (int i = 0; i < 10; ++i) {
    t[0x30 + i] = digits[i];
    t[0x60 + i] = keypad[i];
  }
  // F1..F20.
  constexpr std::int16_t fkeys[20] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                      103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
  for (int i = 0; i < 20; ++i) t[0x70 + i] = fkeys[i];

  t[8] = 51;     // Backspace
  t[9] = 48;     // Tab
  t[12] = 71;    // Clear
  t[13] = 36;    // Enter (76 when extended)
  // The general numbers 16, 17 and 18 get the same codes as the left-hand Shift, Ctrl and Alt, so
  // a caller that needs the side must pass the sided number.
  t[16] = 56;    // Shift
  t[160] = 56;   // left Shift
  t[161] = 60;   // right Shift
  t[17] = 59;    // Ctrl
  t[162] = 59;   // left Ctrl
  t[163] = 62;   // right Ctrl
  t[18] = 58;    // Alt
  t[164] = 58;   // left Alt
  t[165] = 61;   // right Alt
  t[20] = 57;    // Caps Lock
  t[27] = 53;    // Escape
  t[32] = 49;    // Space
  t[33] = 116;   // Page Up
  t[34] = 121;   // Page Down
  t[35] = 119;   // End
  t[36] = 115;   // Home
  t[37] = 123;   // Left
  t[38] = 126;   // Up
  t[39] = 124;   // Right
  t[40] = 125;   // Down
  t[45] = 114;   // Insert
  t[46] = 117;   // Delete
  t[91] = 55;    // left Windows key
  t[92] = 54;    // right Windows key
  t[106] = 67;   // keypad *
  t[107] = 69;   // keypad +
  t[109] = 78;   // keypad -
  t[110] = 65;   // keypad .
  t[111] = 75;   // keypad /
  t[186] = 41;   // ;
  t[187] = 24;   // =
  t[188] = 43;   // ,
  t[189] = 27;   // -
  t[190] = 47;   // .
  t[191] = 44;   // /
  t[192] = 50;   // `
  t[219] = 33;   // [
  t[220] = 42;   // backslash
  t[221] = 30;   // ]
  t[222] = 39;   // '
  t[226] = 10;   // the extra key of 102-key keyboards
  return t;
}

constexpr auto kKeyTable = make_key_table();

// Repeats the value stored in t[13]; the two must change together, since is_non_text_key tests
// this constant.
constexpr std::int64_t kReturn = 36;
constexpr std::int64_t kKeypadEnter = 76;

}  // namespace

std::optional<std::int64_t> key_code_from_vk(std::uint16_t vk, bool extended) {
  // The range test must come first: vk can reach 65535 and the table has 256 entries.
  if (vk >= kKeyTable.size() || kKeyTable[vk] < 0) return std::nullopt;
  // The table holds one code per virtual key, so Enter is split here: 13 gives 76 when extended
  // and 36 otherwise. For other keys the flag changes nothing.
  if (vk == 13 && extended) return kKeypadEnter;
  return kKeyTable[vk];
}

std::int64_t key_code_for_vk(std::uint16_t vk, bool extended) {
  if (auto code = key_code_from_vk(vk, extended)) return *code;
  // Virtual key 7 is not in the table and becomes 519. Table codes stay below 512, so the two
  // ranges cannot collide, and the virtual key can be recovered by subtracting the base.
  return kUnlistedKeyBase + vk;
}

// The cases are stored key codes: 48 is Tab here, although virtual key 48 is the digit 0.
bool is_non_text_key(std::int64_t key_code) {
  switch (key_code) {
    case kReturn:
    case kKeypadEnter:
    case 48:   // Tab
    case 51:   // Backspace
    case 53:   // Escape
    case 117:  // Delete
    case 114:  // Insert
    case 115:  // Home
    case 119:  // End
    case 116:  // Page Up
    case 121:  // Page Down
    case 123:  // arrows
    case 124:
    case 125:
    case 126:
    // F1..F20
    case 122:
    case 120:
    case 99:
    case 118:
    case 96:
    case 97:
    case 98:
    case 100:
    case 101:
    case 109:
    case 103:
    case 111:
    case 105:
    case 107:
    case 113:
    case 106:
    case 64:
    case 79:
    case 80:
    case 90:
    // Modifier keys themselves.
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
      return true;
    // A code not listed counts as text, including those from 512 up and kHiddenKeyCode. A key
    // newly added to the table therefore gives false until it is listed here too.
    default:
      return false;
  }
}

}  // namespace events
}  // namespace palvoro
