/*
 * Builds the whole demo page as one string, front to back, from a DemoPage. Text goes through
 * escape_html, usually after trimming, and measurements become short decimals through seconds and
 * percent_number before they enter attributes. The cd- class names and the data-t, data-hold,
 * data-x, data-y and data-duck attributes are the contract with script(), which finds its elements
 * and timings by them, so a rename has to be made on both sides. The sections must stay in the
 * order intro, steps, outro. Step counts and the outro sentence come from the page model, which
 * shared_demo uses too.
 */
#include "project/src/interactive_demo/page.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/src/unicode.h"

namespace palvoro {
namespace page {
namespace {

// Formats with three decimals, then strips trailing zeros and a bare point: 2.5 goes from "2.500"
// to "2.5", and 100 from "100.000" to "100". The fixed format always writes a point for a finite
// number, so the stripping stops there and cannot eat zeros of the whole part. Callers screen out
// non-finite values first.
std::string trimmed_number(double v) {
  std::string s = fmt::format("{:.3f}", v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.0001 rounds to "-0.000" and is stripped to "-0", so the sign is
  // dropped here.
  if (s == "-0") s = "0";
  return s;
}

// Quotes are escaped as well, so the result fits inside a quoted attribute as well as between
// tags.
std::string esc_trim(std::string_view t) { return escape_html(unicode::trim(t)); }

// The heading's words, escaped: a word joined by hyphens ("2027-01-01",
// "walk-through") is kept on one line, as a name is read, and breaks only
// when it alone is wider than the line.
std::string heading_words(std::string_view t) {
  std::string out;
  for (std::string_view word : unicode::split_white_space(t)) {
    if (!out.empty()) out += ' ';
    // Escaping is done word by word, after the split, so that the span stays markup while the
    // words inside it become plain text.
    if (word.find('-') == std::string_view::npos) out += escape_html(word);
    else out += "<span class=\"cd-word\">" + escape_html(word) + "</span>";
  }
  return out;
}

// The icons are hidden from screen readers, so a button's name has to come from its text or
// aria-label. They paint in currentColor and so follow the text colour of the button around them.
constexpr std::string_view kIconArrow =
    R"(<svg class="cd-ico" aria-hidden="true" viewBox="0 0 16 16" width="16" height="16"><path d="M6 3.5 10.5 8 6 12.5" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/></svg>)";
constexpr std::string_view kIconBack =
    R"(<svg class="cd-ico" aria-hidden="true" viewBox="0 0 16 16" width="16" height="16"><path d="M10 3.5 5.5 8 10 12.5" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/></svg>)";
constexpr std::string_view kIconPlay =
    R"(<svg class="cd-ico" aria-hidden="true" viewBox="0 0 16 16" width="16" height="16"><path d="M5 3.8c0-.8.9-1.3 1.6-.9l6 3.9c.6.4.6 1.4 0 1.8l-6 3.9c-.7.4-1.6-.1-1.6-.9z" fill="currentColor"/></svg>)";
constexpr std::string_view kIconSteps =
    R"(<svg class="cd-ico" aria-hidden="true" viewBox="0 0 16 16" width="16" height="16"><circle cx="3" cy="8" r="1.6" fill="currentColor"/><circle cx="8" cy="8" r="1.6" fill="currentColor"/><circle cx="13" cy="8" r="1.6" fill="currentColor"/></svg>)";
// The sound button holds this icon and the next one at the same time; the cd-on and cd-off classes
// tell them apart.
constexpr std::string_view kIconSoundOn =
    R"(<svg class="cd-ico cd-on" aria-hidden="true" viewBox="0 0 16 16" width="16" height="16"><path d="M2 6h2.5L8 3v10L4.5 10H2z" fill="currentColor"/><path d="M10.5 5.5a3.5 3.5 0 0 1 0 5M12.5 3.5a6.5 6.5 0 0 1 0 9" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"/></svg>)";
constexpr std::string_view kIconSoundOff =
    R"(<svg class="cd-ico cd-off" aria-hidden="true" viewBox="0 0 16 16" width="16" height="16"><path d="M2 6h2.5L8 3v10L4.5 10H2z" fill="currentColor"/><path d="m10.5 6 4 4m0-4-4 4" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"/></svg>)";
constexpr std::string_view kIconRestart =
    R"(<svg class="cd-ico" aria-hidden="true" viewBox="0 0 16 16" width="16" height="16"><path d="M3.5 8a4.5 4.5 0 1 0 1.4-3.3" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/><path d="M4.5 1.8v3h3" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/></svg>)";

// Undoes the sRGB transfer curve, because luminance must be summed from linear light. Channel 10
// (0.039) takes the straight segment and gives about 0.003; 11 (0.043) already takes the power
// curve.
double linear(std::uint8_t c) {
  double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Remembers where the character starts, since decoding moves pos past it; the two together
    // mark its bytes for the copy below.
    std::size_t from = pos;
    char32_t c = unicode::next_code_point(text, pos);
    switch (c) {
      // These continue statements belong to the while loop, so a character replaced by an entity
      // never reaches the copy at the bottom.
      case U'&': out += "&amp;"; continue;
      case U'<': out += "&lt;"; continue;
      case U'>': out += "&gt;"; continue;
      case U'"': out += "&quot;"; continue;
      case U'\'': out += "&#39;"; continue;
      case U'\t':
      case U'\n': out += static_cast<char>(c); continue;
      default: break;
    }
    // Drops the C0 controls, DEL and the C1 range. Tab and line feed were handled above because
    // they would fall under this test too; a carriage return does fall under it, so CR LF becomes
    // LF.
    if (c < 32 || (c >= 127 && c <= 159)) continue;
    // The replacement character is encoded afresh, because the source bytes behind it may not be
    // valid UTF-8.
    if (c == unicode::kReplacement) {
      unicode::append_utf8(out, c);
    } else {
      out.append(text.substr(from, pos - from));
    }
  }
  return out;
}

// Zero also covers infinity. write_html uses the same format for the music level, which is a ratio
// and not a time.
std::string seconds(double v) {
  if (!std::isfinite(v) || v <= 0) return "0";
  return trimmed_number(v);
}

std::string percent_number(double v) {
  // This must come before the clamp: NaN compares false with both bounds and would pass through it
  // unchanged.
  if (!std::isfinite(v)) v = 0;
  return trimmed_number(std::clamp(v, -1000.0, 1000.0));
}

std::string percent(double v) { return percent_number(v) + "%"; }

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes takes four characters: 1 to 3 bytes give 4, and 4 bytes give
  // 8. The division has to come before the multiplication.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Packs three bytes into 24 bits and cuts them into four 6-bit indexes. "Man" is 0x4D616E and
    // becomes "TWFu". The top index needs no mask because nothing lies above bit 23.
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  // One or two bytes left over are padded with zero bits, and "=" stands for the missing
  // characters: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string data_url(std::string_view mime, std::span<const std::uint8_t> bytes) {
  return "data:" + std::string(mime) + ";base64," + base64(bytes);
}

// Weighs the accent's relative luminance and compares the contrast that white and pure black text
// would have on it. White wins as soon as it reaches 4, even where black scores higher: grey 0x76
// gives white about 4.54 and black 4.62, and still gets white. Pure red gives white just under 4,
// so it gets the dark colour.
Rgb8 on_accent(Rgb8 a) {
  double l = 0.2126 * linear(a.r) + 0.7152 * linear(a.g) + 0.0722 * linear(a.b);
  double white = 1.05 / (l + 0.05), black = (l + 0.05) / 0.05;
  if (white >= 4 || white >= black) return {255, 255, 255};
  return {0x11, 0x11, 0x14};
}

// Works without steps too: the cards then have no picture and the count reads "0 steps". The
// string values may be relative file names or data URLs; both are escaped as attribute values.
std::string write_html(const DemoPage& p) {
  const std::size_t n = p.steps.size();
  std::string h;
  // An estimate for the markup and the fixed texts. Pictures embedded as data URLs are not
  // counted, so the string may still grow.
  h.reserve(16 * 1024 + 1024 * n + style_sheet().size() + script().size());
  const std::string title = esc_trim(p.title);
  // A zero size becomes 1, which keeps the divisions and the ratio style below defined.
  const std::uint32_t width = std::max<std::uint32_t>(p.width, 1), height = std::max<std::uint32_t>(p.height, 1);
  const double wd = width, hd = height;
  // Only links the demo settings accept reach the page, whoever filled it.
  std::optional<std::pair<std::string, std::string>> cta;
  // Both a usable link and a label that is not blank are needed; otherwise the outro has no link
  // and its restart button becomes the primary one. The two strings are stored already escaped and
  // must not be escaped again.
  if (p.cta)
    if (auto link = demo::normalize_cta_url(p.cta->address); link && !unicode::trim(p.cta->label).empty())
      cta = std::pair{esc_trim(p.cta->label), escape_html(*link)};

  h += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  h += "<title>" + title + "</title>\n<style>";
  h += style_sheet();
  h += "</style>\n<noscript><style>";
  h += noscript_style_sheet();
  h += "</style></noscript>\n</head>\n<body>\n";

  std::string cls = "cd";
  if (p.movie) cls += " cd-moving";
  // Calm adds no class: it is the look the style sheet gives when no feel is named.
  switch (p.feel) {
    case DemoFeel::Off: cls += " cd-feel-off"; break;
    case DemoFeel::Lively: cls += " cd-feel-lively"; break;
    case DemoFeel::Crisp: cls += " cd-feel-crisp"; break;
    case DemoFeel::Calm: break;
  }
  const Rgb8 a = p.accent;
  // fmt prints the 8-bit colour channels as numbers, as rgba() needs them.
  h += fmt::format(
      "<main id=\"cd\" class=\"{}\" style=\"--accent:{};--on-accent:{};--accent-soft:rgba({},{},{},.28);"
      "--accent-strong:rgba({},{},{},.42);--ratio:{}/{}\">\n",
      cls, demo::rgb_hex(a), demo::rgb_hex(on_accent(a)), a.r, a.g, a.b, a.r, a.g, a.b, width, height);
  h += "<div class=\"cd-stage\" role=\"region\" aria-roledescription=\"interactive demo\" aria-label=\"" + title +
       "\">\n";
  h += fmt::format(
      "<div class=\"cd-progress\" role=\"progressbar\" aria-label=\"Progress\" aria-valuemin=\"0\" "
      "aria-valuemax=\"{}\" aria-valuenow=\"0\" hidden><span></span></div>\n",
      n);
  // Video, music and the tools row come together. Music without a movie is left out, as in
  // shared_demo, and the script then just switches between still pictures.
  if (p.movie) {
    h += fmt::format(
        "<video class=\"cd-movie\" src=\"{}\" preload=\"auto\" playsinline width=\"{}\" height=\"{}\" "
        "aria-label=\"{}, as a video\" hidden></video>\n",
        escape_html(*p.movie), width, height, title);
    if (p.music)
      h += fmt::format("<audio class=\"cd-music\" src=\"{}\" preload=\"auto\" loop data-duck=\"{}\" hidden></audio>\n",
                       escape_html(*p.music), seconds(std::clamp(p.duck, 0.0, 1.0)));
    h += "<div class=\"cd-tools\" hidden><button type=\"button\" class=\"cd-btn cd-chip cd-skip\" hidden>Skip";
    h += kIconArrow;
    h += "</button><button type=\"button\" class=\"cd-btn cd-chip cd-tour\" hidden>";
    h += kIconSteps;
    h += "Step by step</button>";
    // The button appears only when there is something to hear. The script checks for its presence
    // before using it.
    if (p.music || p.movie_has_sound) {
      h += "<button type=\"button\" class=\"cd-btn cd-chip cd-icon cd-sound\" aria-label=\"Sound\" aria-pressed=\"true\">";
      h += kIconSoundOn;
      h += kIconSoundOff;
      h += "</button>";
    }
    h += "</div>\n";
  }
  // The alt text is empty because the panel beside the picture says what matters. Width and height
  // let the browser reserve the space before the picture loads.
  auto card_picture = [&](const PageStep& s) {
    return fmt::format("<img class=\"cd-shot\" src=\"{}\" alt=\"\" width=\"{}\" height=\"{}\" decoding=\"async\">",
                       escape_html(s.picture), width, height);
  };

  h += "<section class=\"cd-card cd-intro\" aria-label=\"Introduction\">";
  if (n > 0) h += card_picture(p.steps.front());
  h += "<div class=\"cd-panel\"><h1>" + heading_words(p.title) + "</h1>";
  if (p.subtitle && !unicode::trim(*p.subtitle).empty()) h += "<p>" + esc_trim(*p.subtitle) + "</p>";
  h += "<p class=\"cd-meta\">" + step_count_text(n) + "</p><div class=\"cd-actions\">";
  h += "<button type=\"button\" class=\"cd-btn cd-primary cd-big cd-start\">Start";
  h += kIconArrow;
  h += "</button>";
  if (p.movie) {
    h += "<button type=\"button\" class=\"cd-btn cd-ghost cd-big cd-watch\">";
    h += kIconPlay;
    h += "Watch as a video</button>";
  }
  h += "</div></div></section>\n";

  for (std::size_t i = 0; i < n; ++i) {
    const PageStep& s = p.steps[i];
    // Counted from 1 to match the script, where view 0 is the intro and "#step-N" in the address
    // opens step N.
    const std::size_t num = i + 1;
    const std::string caption = esc_trim(s.caption);
    // The last step says "Finish" even when it is a slide, because that test comes first.
    const char* word = num == n ? "Finish" : s.slide ? "Continue" : "Next";
    h += fmt::format(
        "<section class=\"cd-step{}\" role=\"group\" aria-roledescription=\"step\" aria-label=\"Step {} of {}\" "
        "data-t=\"{}\"",
        s.slide ? " cd-wait" : "", num, n, seconds(s.t));
    // The hold is written only if the sentence runs more than 0.05 s past the stop: with t = 4, a
    // hold of 4.03 is left out and 4.6 is written. The script and shared_demo use the same margin.
    if (s.hold > s.t + 0.05) h += " data-hold=\"" + seconds(s.hold) + "\"";
    h += " hidden>\n<div class=\"cd-frame\">";
    // The first two pictures load at once and the later ones lazily. As the viewer moves on, the
    // script removes the lazy attribute from the next two views, so their pictures can load ahead.
    h += fmt::format("<img class=\"cd-shot\" src=\"{}\" alt=\"Step {}: {}\" width=\"{}\" height=\"{}\" decoding=\"async\"{}>",
                     escape_html(s.picture), num, caption, width, height, num >= 3 ? " loading=\"lazy\"" : "");
    if (!s.slide) {
      // Turns pixels into percent so the hotspot follows the picture at any size. The diameter is
      // measured against the width: on a 1920-pixel picture, x = 960 gives 50 and a radius of 24
      // gives 2.5.
      double x = s.x / wd * 100, y = s.y / hd * 100, d = 2 * s.radius / wd * 100;
      // The position is written twice: bare numbers for the script, which places the bubble, and
      // values with "%" for the style.
      h += fmt::format(
          "<button type=\"button\" class=\"cd-hotspot\" data-x=\"{}\" data-y=\"{}\" style=\"--x:{};--y:{};--d:{}\" "
          "aria-label=\"Step {} of {}: {}. {}\"><span class=\"cd-dot\"></span></button>",
          percent_number(x), percent_number(y), percent(x), percent(y), percent(d), num, n, caption, word);
    }
    h += "</div>\n<div class=\"cd-bubble\"><p class=\"cd-caption\">" + caption + "</p><div class=\"cd-foot\">";
    h += fmt::format("<span class=\"cd-count\">{} of {}</span>", num, n);
    h += "<button type=\"button\" class=\"cd-btn cd-ghost cd-icon cd-back\" aria-label=\"Previous step\">";
    h += kIconBack;
    h += "</button><button type=\"button\" class=\"cd-btn cd-primary cd-next\">";
    h += word;
    h += kIconArrow;
    h += "</button></div></div>\n</section>\n";
  }

  h += "<section class=\"cd-card cd-outro\" aria-label=\"End\" hidden>";
  if (n > 0) h += card_picture(p.steps.back());
  h += "<div class=\"cd-panel\"><h2>That\u2019s the whole tour</h2><p>" + escape_html(outro_text(p)) +
       "</p><div class=\"cd-actions\">";
  if (cta) {
    // The link opens in a new tab, and rel keeps the opened page from receiving a handle to this
    // one or its address as referrer.
    h += "<a class=\"cd-btn cd-primary cd-big cd-cta\" href=\"" + cta->second +
         "\" target=\"_blank\" rel=\"noopener noreferrer\">" + cta->first;
    h += kIconArrow;
    h += "</a>";
  }
  h += "<button type=\"button\" class=\"cd-btn ";
  // Keeps one primary button on the card: the link if there is one, otherwise the restart button.
  h += cta ? "cd-ghost" : "cd-primary";
  h += " cd-big cd-restart\">";
  h += kIconRestart;
  h += "Watch again</button></div></div></section>\n";
  h += "<div class=\"cd-sr\" aria-live=\"polite\"></div>\n</div>\n</main>\n<script>";
  // Inserted unescaped, since HTML does not decode entities inside a script element; the script
  // text must therefore not contain a closing script tag. It stands last in the body because it
  // looks up its elements as soon as it runs.
  h += script();
  h += "</script>\n</body>\n</html>\n";
  return h;
}

}  // namespace page

namespace demo {

std::string output_name(std::string_view project_name) {
  std::string name(unicode::trim(project_name));
  // Working byte by byte is fine for UTF-8, as these ASCII values do not occur inside longer
  // sequences.
  for (char& c : name)
    if (c == '/' || c == ':' || c == '\\') c = '-';
  // Leading dots are removed after the replacement, since they would hide the file on Unix-like
  // systems: "../plan" becomes "..-plan" and then "-plan". A name of dots alone ends up empty and
  // becomes "Untitled".
  std::size_t dots = 0;
  while (dots < name.size() && name[dots] == '.') ++dots;
  name.erase(0, dots);
  if (name.empty()) name = "Untitled";
  return name + " - Interactive demo";
}

}  // namespace demo
}  // namespace palvoro
