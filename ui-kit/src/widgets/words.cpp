/*
 * Swaps wording in two passes: a fixed phrase table first, then key glyphs turned into chords such
 * as "Ctrl+Shift+S". Both in_desktop_words and in_desktop_words_owned ask needs_rewrite first, so
 * a text with nothing to change costs a search and no copy. The table's order matters, because
 * each row works on what the rows before it left. The cached form shares one map behind a mutex
 * and hands out views into it, while the owned form keeps no state. Result codes are handled
 * apart, by without_codes, which the rewriting does not call.
 */
#include "ui-kit/src/widgets/words.h"


#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/src/unicode.h"

namespace palvoro::ui_kit::words {

namespace {

// Both views point at string literals, so the table owns no memory and can be constexpr. An empty
// `to` deletes the phrase.
struct Phrase {
  std::string_view from, to;
};

// Longer phrases come before the shorter ones they contain. The words are
// this desktop's: the file manager, the freedesktop Trash (named as the
// other desktop names it, so it has no row), the system keyring, "this
// computer".
constexpr Phrase kPhrases[] = {
    // Keys are recorded here without a permission to switch on.
    {"Palvoro needs Input Monitoring to record your keys. Switch it on in System Settings, then record again.",
     "Palvoro records your keys without any permission, but none were pressed while recording. Record again to show them."},
    {"(Input Monitoring was off, or nothing was typed)", "(nothing was typed while recording)"},
    {"System Settings › Privacy & Security › ", "Settings › Privacy › "},
    {"System Settings › General › Login Items", "Settings › Startup Applications"},
    {"Open System Settings", "Open Settings"},
    {"System Settings", "Settings"},
    {"Finder’s Put Back restores it", "Restore it from the Trash"},
    {"Finder's Put Back restores it", "Restore it from the Trash"},
    {"Finder’s Put Back restores them", "Restore them from the Trash"},
    {"Finder's Put Back restores them", "Restore them from the Trash"},
    {"Paste into Finder, Mail or a chat.", "Paste it into a file manager, an email or a chat."},
    {"in Finder", "in the file manager"},
    {"Finder", "file manager"},
    {"Menu bar and Dock", "System tray and taskbar"},
    {"the menu-bar icon", "the tray icon"},
    {"Palvoro lives in your menu bar", "Palvoro lives in the system tray"},
    {"from the menu bar", "from the system tray"},
    {"in the menu bar", "in the system tray"},
    {"the menu bar", "the system tray"},
    {"menu bar", "system tray"},
    {"the Dock icon", "the taskbar button"},
    {"Dock icon", "taskbar button"},
    {"built natively for the Mac", "built natively for Linux"},
    {"Apple’s (macOS 26) or whisper", "whisper"},
    {" with Apple's on-device Vision", " on this computer"},
    {"; both run on this Mac", "; it runs on this computer"},
    {"macOS desktop picture", "desktop background"},
    {"Mac's desktop picture", "computer's desktop background"},
    {"macOS Keychain", "system keyring (Secret Service)"},
    {"Mac recordings", "computer recordings"},
    {"Mac details", "computer details"},
    {"on your Mac", "on your computer"},
    {"your Mac's", "your computer's"},
    {"Your Mac's", "Your computer's"},
    {"your Mac’s", "your computer’s"},
    {"your Mac", "your computer"},
    {"Your Mac", "Your computer"},
    {"the Mac's", "the computer's"},
    {"the Mac’s", "the computer’s"},
    {"this Mac", "this computer"},
    {"This Mac", "This computer"},
    {"any Mac", "any computer"},
    {"a Mac", "a computer"},
    {"Mac-native demos", "native-looking desktop demos"},
    {"macOS", "Linux"},
    // The media layer's hints name the other system's settings and stores.
    {" (allow camera access in Settings \u203a Privacy & security \u203a Camera)",
     " (check that this account may use the camera: it is usually in the \u201cvideo\u201d group)"},
    {" (if it is allowed: Settings \u203a Privacy & security \u203a Camera)", " (if this account may use it)"},
    {" (allow microphone access in Settings \u203a Privacy & security \u203a Microphone)",
     " (check that the sound server lets Palvoro use the microphone)"},
    {" (install HEVC Video Extensions from the Microsoft Store)", " (FFmpeg here has none for HEVC)"},
    {" (Media Feature Pack missing?)", ""},
    {"this PC", "this computer"},
    {"This PC", "This computer"},
};

// The modifiers and named keys as code points. kCmd and kCtrl both come out as "Ctrl", yet stay
// apart here because glyph_pass treats a chord holding both of them with kOpt specially.
constexpr char32_t kCtrl = 0x2303, kCmd = 0x2318, kOpt = 0x2325, kShift = 0x21E7, kReturn = 0x21A9,
                   kFwdDel = 0x2326, kBack = 0x232B, kTab = 0x21E5, kEsc = 0x238B;

// Above the last Unicode code point, 0x10FFFF, so it cannot be mistaken for a decoded character.
constexpr char32_t kNone = 0xFFFFFFFF;

// The start and end of a text count as no letter, which lets a phrase match there.
bool alnum(char32_t c) { return c != kNone && unicode::is_alphanumeric(c); }

char32_t first_char(std::string_view s) {
  std::size_t pos = 0;
  return s.empty() ? kNone : unicode::next_code_point(s, pos);
}

// The last character of a UTF-8 text (none when empty).
char32_t last_char(std::string_view s) {
  if (s.empty()) return kNone;
  // Steps back over at most three continuation bytes (10xxxxxx) to the lead byte, since a UTF-8
  // character has at most four bytes.
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && s.size() - i < 4) --i;
  std::size_t pos = i;
  char32_t c = unicode::next_code_point(s, pos);
  // Decoding must end exactly at the end of the text; a stray or cut sequence there counts as no
  // character.
  return pos == s.size() ? c : kNone;
}

// Replaces the matches that stand as whole words. The check is made only at an end where the
// phrase itself has a letter or digit: "a Mac" is left alone in "via Mac" (an "i" before it) and
// in "a Machine" (an "h" after it), while a phrase starting with a space or a bracket needs no
// boundary on that side.
std::string replace_phrase(const std::string& text, const Phrase& p) {
  bool first_word = alnum(first_char(p.from)), last_word = alnum(last_char(p.from));
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find(p.from, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    std::size_t after = at + p.from.size();
    bool keep = false;
    // `out` already holds everything before the match, so its last character is the neighbour on
    // the left.
    if (first_word && alnum(last_char(out))) keep = true;
    if (last_word && after < text.size() && alnum(first_char(std::string_view(text).substr(after)))) keep = true;
    out.append(keep ? p.from : p.to);
    // The search goes on after the match in the source text, so a replacement is not searched
    // again for the same phrase.
    pos = after;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

bool is_modifier(char32_t c) { return c == kCtrl || c == kCmd || c == kOpt || c == kShift; }

// Copies the text, spelling out the key glyphs. A modifier glyph starts a chord: "⇧⌘s" becomes
// "Ctrl+Shift+S", in the fixed order Ctrl, Alt, Shift whatever order the glyphs had. Tab, Esc and
// the arrows are spelled out only as the key of a chord; on their own they stay as they are.
std::string glyph_pass(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    char32_t c = unicode::next_code_point(text, next);
    if (!is_modifier(c)) {
      if (c == kReturn) out += "Enter";
      else if (c == kBack) out += "Backspace";
      else if (c == kFwdDel) out += "Del";
      else out.append(text.substr(i, next - i));  // ill-formed bytes pass through as they are
      i = next;
      continue;
    }
    // A chord: the run of modifier glyphs, then its key when there is one.
    bool ctrl = false, alt = false, shift = false, control = false, command = false;
    // `i` moves on only past modifiers, so it ends at the first character after the run, or at the
    // end of the text.
    while (i < text.size()) {
      std::size_t n = i;
      char32_t m = unicode::next_code_point(text, n);
      if (!is_modifier(m)) break;
      ctrl = ctrl || m == kCtrl || m == kCmd;
      alt = alt || m == kOpt;
      shift = shift || m == kShift;
      control = control || m == kCtrl;
      command = command || m == kCmd;
      i = n;
    }
    // The three-modifier chord is the recorder's take keys, which this
    // desktop grabs as Ctrl+Alt+Shift.
    if (control && command && alt) shift = true;
    // Stays empty when what follows is no key, such as a space or the end of the text; the chord
    // is then the modifiers alone.
    std::string key;
    if (i < text.size()) {
      std::size_t n = i;
      char32_t k = unicode::next_code_point(text, n);
      switch (k) {
        case 0x2190: key = "Left"; break;
        case 0x2191: key = "Up"; break;
        case 0x2192: key = "Right"; break;
        case 0x2193: key = "Down"; break;
        case kReturn: key = "Enter"; break;
        case kTab: key = "Tab"; break;
        case kFwdDel: key = "Del"; break;
        case kBack: key = "Backspace"; break;
        case kEsc: key = "Esc"; break;
        default:
          // One character is taken as the key and the rest follows as plain text: "⌘F5" gives
          // "Ctrl+F" and then "5", which reads "Ctrl+F5".
          if (k != unicode::kReplacement && alnum(k)) {
            key = unicode::to_upper(text.substr(i, n - i));
          } else if (k < 0x80 && std::string_view(",./;'[]=`\\").find(char(k)) != std::string_view::npos) {
            key = char(k);
          }
      }
      // Without a key the character is not consumed, and the outer loop copies it: "⌘ " gives
      // "Ctrl" and the space.
      if (!key.empty()) i = n;
    }
    std::string chord;
    auto add = [&](std::string_view part) {
      if (!chord.empty()) chord += '+';
      chord += part;
    };
    if (ctrl) add("Ctrl");
    if (alt) add("Alt");
    if (shift) add("Shift");
    if (!key.empty()) add(key);
    out += chord;
  }
  return out;
}

}  // namespace

// Looks for bare substrings without word boundaries, so it may say yes to a text that rewrite
// leaves unchanged, such as "Finders". It must cover whatever glyph_pass changes: chords start
// with one of the four modifiers, and the three keys spelled out alone are listed too.
bool needs_rewrite(std::string_view text) {
  for (std::string_view g : {"⌃", "⌘", "⌥", "⌦", "⌫", "↩", "⇧"})
    if (text.find(g) != std::string_view::npos) return true;
  for (const Phrase& p : kPhrases)
    if (text.find(p.from) != std::string_view::npos) return true;
  return false;
}

// The rows run in table order over one growing result, so a new row must be placed with regard to
// the output of earlier rows as well as to the source texts. The find before each replacement
// spares a copy for rows that do not occur.
std::string rewrite(std::string_view text) {
  std::string s(text);
  for (const Phrase& p : kPhrases)
    if (s.find(p.from) != std::string::npos) s = replace_phrase(s, p);
  return glyph_pass(s);
}

namespace {
// Whether "0x" and exactly eight hex digits start at `i`. The length test comes first, so an `i`
// at or past the end is answered before any character is read.
bool code_at(std::string_view t, std::size_t i) {
  if (i + 10 > t.size() || t[i] != '0' || (t[i + 1] != 'x' && t[i + 1] != 'X')) return false;
  for (std::size_t k = i + 2; k < i + 10; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(t[k]))) return false;
  // A longer run of hex digits is some other number.
  return i + 10 == t.size() || !std::isxdigit(static_cast<unsigned char>(t[i + 10]));
}
}  // namespace

std::string without_codes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // The bracketed form is twelve characters: "(", ten of code, ")". "Failed (0x12345678)."
    // becomes "Failed.", as the spaces already written before the bracket are taken back.
    if (text[i] == '(' && code_at(text, i + 1) && i + 11 < text.size() && text[i + 11] == ')') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      i += 12;
      continue;
    }
    // A letter or digit just before means the "0x" is the tail of something longer, which is kept
    // as it is.
    if (code_at(text, i) && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
      out += "a media error";
      i += 10;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// The cache compares address and length, not content, so the bytes behind `literal` must stay in
// place and unchanged; a reused buffer would get the text cached for its old content.
std::string_view in_desktop_words(std::string_view literal) {
  if (!needs_rewrite(literal)) return literal;
  static std::mutex mutex;
  // Entries are never removed; the rewritten texts live until the process ends.
  static auto* cache = new std::map<std::pair<const char*, std::size_t>, std::unique_ptr<const std::string>>();
  // Held through the rewriting too, so two threads asking for the same new text make it once. The
  // returned view outlives the lock because each string has its own allocation, which later
  // insertions do not move.
  std::lock_guard lock(mutex);
  auto& slot = (*cache)[{literal.data(), literal.size()}];
  if (!slot) {
    std::string r = rewrite(literal);
    r.shrink_to_fit();
    slot = std::make_unique<const std::string>(std::move(r));
  }
  return *slot;
}

// For texts built at run time, whose addresses may be used again and so cannot serve as cache
// keys.
std::string in_desktop_words_owned(std::string text) {
  if (!needs_rewrite(text)) return text;
  return rewrite(text);
}

}  // namespace palvoro::ui_kit::words
