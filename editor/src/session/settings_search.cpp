#include "editor/src/session/settings_search.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "base/src/unicode.h"

namespace palvoro {

namespace {

constexpr InspectorSection kSections[InspectorSection::kCount] = {
    {0, "Parts", 0xE792, "The parts and slides in this video, in order."},
    {1, "Words", 0xE48A, "Edit by words, and show them as captions."},
    {2, "Camera", 0xE4DA, "Where you appear in the video and how you look."},
    {3, "Narrator", 0xECA8, "An AI voice or AI presenter reads your script."},
    {4, "Sound", 0xE44A, "Every sound in the video and how loud it is."},
    {5, "Frame", 0xE626, "What sits around your screen."},
    {6, "Zoom", 0xE310, "Move in close on what you click, and how everything moves."},
    {7, "Pointer", 0xE1DC, "How the pointer looks and clicks, and the keys you press."},
    {8, "Callouts", 0xE17A, "Labels, notes, highlights and blurs over your screen."},
};

constexpr std::uint8_t kTabParts = 0, kTabWords = 1, kTabCamera = 2, kTabSound = 4, kTabFrame = 5, kTabZoom = 6, kTabPointer = 7,
                       kTabCallouts = 8;

const std::vector<SettingEntry>& rows() {
  static const std::vector<SettingEntry> table = {
      // Words
      {"Captions", "Captions", kTabWords, 0, {"subtitles", "show captions"}},
      {"Caption place and size", "Place", kTabWords, 2, {"subtitles", "position", "width", "margin"}},
      {"Caption animation", "Animation", kTabWords, 2, {"subtitles", "karaoke", "highlight", "word by word"}},
      {"Caption font and colours", "Words", kTabWords, 2,
       {"subtitles", "font", "capitals", "per line", "colour", "color", "text colour", "highlight colour", "background box"}},
      {"What captions include", "Include", kTabWords, 2, {"subtitles", "fillers", "punctuation", "lines"}},
      // Camera
      {"Camera layout", "How you appear", kTabCamera, 0,
       {"corner", "side by side", "cutout", "full screen", "bubble", "picture in picture"}},
      {"Where you appear", "Where you appear", kTabCamera, 0, {"webcam", "position", "corner"}},
      {"Camera size", "Size", kTabCamera, 0, {"webcam", "bigger", "smaller"}},
      {"Camera shape", "Shape", kTabCamera, 0, {"webcam", "circle", "rounded", "square"}},
      {"Mirror the camera", "Mirror", kTabCamera, 0, {"webcam", "flip"}},
      {"Keep my face framed", "Keep my face framed", kTabCamera, 0, {"webcam", "face", "follow", "auto frame"}},
      {"Camera background", "Background", kTabCamera, 0, {"webcam", "blur", "remove background", "green screen"}},
      {"Camera look", "How you look", kTabCamera, 0, {"webcam", "lut", "filter", "colour grade"}},
      {"Touch up", "Touch up", kTabCamera, 0, {"webcam", "skin", "smooth", "beauty"}},
      {"Fix my lighting", "Fix my lighting", kTabCamera, 0, {"webcam", "light", "exposure", "dark"}},
      {"Key light", "Key light", kTabCamera, 0, {"webcam", "light", "glow"}},
      {"Camera colour and fine-tune", "Fine-tune", kTabCamera, 0, {"webcam", "brightness", "contrast", "saturation"}},
      {"Camera shape and place", "Shape and place", kTabCamera, 1, {"webcam", "border", "shadow", "margin"}},
      {"Hide during pauses", "Hide during pauses", kTabCamera, 1, {"webcam", "silence", "auto hide"}},
      {"Camera animation", "Animation", kTabCamera, 1, {"webcam", "pop", "transition", "motion"}},
      {"Hide the camera everywhere", "Hide everywhere", kTabCamera, 1, {"turn off camera", "no camera", "webcam off"}},
      // Sound
      {"Remove background noise", "Remove background noise", kTabSound, 0,
       {"noise", "denoise", "noise reduction", "ac", "air conditioner", "fan", "hum", "hiss", "room noise"}},
      {"Voice", "Voice", kTabSound, 0, {"microphone", "mic", "level", "enhance"}},
      {"Voiceover", "Voiceover", kTabSound, 0, {"record voice", "narration", "mic"}},
      {"Music", "Music", kTabSound, 0, {"song", "soundtrack", "background music"}},
      {"When the music ends", "When the music ends", kTabSound, 0, {"loop", "fade", "song"}},
      {"Softer when someone talks", "Softer when someone talks", kTabSound, 0, {"ducking", "duck", "music volume"}},
      {"Overall volume", "Overall", kTabSound, 1, {"loudness", "lufs", "normalize", "level"}},
      {"Music details", "Music details", kTabSound, 1, {"fade in", "fade out", "song", "volume"}},
      // Frame
      {"Background", "Background", kTabFrame, 0, {"wallpaper", "gradient", "colour", "image"}},
      {"Frame look", "Around your screen", kTabFrame, 0, {"style", "window"}},
      {"Corners", "Corners", kTabFrame, 0, {"rounded", "radius"}},
      {"Screen shadow", "Shadow", kTabFrame, 0, {"drop shadow", "depth"}},
      {"Crop", "Crop", kTabFrame, 0, {"trim edges", "cut"}},
      {"Background blur", "Background blur", kTabFrame, 1, {"blur", "wallpaper"}},
      {"Padding and smoothing", "Edges", kTabFrame, 1, {"margin", "space", "corner smoothing"}},
      {"Shadow details", "Shadow", kTabFrame, 1, {"shadow", "opacity", "size"}},
      {"Inset", "Inset", kTabFrame, 1, {"border", "edge"}},
      {"Motion blur", "Motion blur", kTabFrame, 1, {"blur", "movement"}},
      {"Frame rate", "Timeline", kTabFrame, 1, {"fps"}},
      {"Device frame", "Device frame", kTabFrame, 1, {"phone", "mockup", "bezel"}},
      // Parts
      {"Transitions", "Transitions", kTabParts, 0, {"cut", "fade", "join", "between parts"}},
      // Zoom
      {"How things move", "How things move", kTabZoom, 0, {"motion", "speed", "animation", "feel"}},
      {"Zoom in on clicks", "Zoom in on clicks", kTabZoom, 0, {"auto zoom", "zoom level"}},
      {"Zoom timing", "Timing", kTabZoom, 1, {"duration", "delay", "hold"}},
      {"Zoom behaviour", "Behaviour", kTabZoom, 1, {"follow", "pan", "zoom out"}},
      {"Zoom spring", "Zooms' own spring", kTabZoom, 1, {"stiffness", "damping", "mass"}},
      // Pointer
      {"Show the pointer", "Show the pointer", kTabPointer, 0, {"cursor", "hide cursor"}},
      {"Pointer style", "Everyday", kTabPointer, 0,
       {"cursor", "theme", "arrow", "halo", "spotlight", "loupe", "magnifier", "laser", "laser pointer", "comet",
        "sketch", "pixel", "play", "print", "outline"}},
      {"Pointer size", "Size", kTabPointer, 0, {"cursor", "bigger", "smaller"}},
      {"Click effect", "Clicks", kTabPointer, 0, {"cursor", "ripple", "ring", "highlight clicks"}},
      {"Click sound", "Sound", kTabPointer, 0, {"cursor", "audio", "tap"}},
      {"Keys on screen", "Keys on screen", kTabPointer, 0, {"keyboard", "shortcuts", "keystrokes"}},
      {"Pointer colours", "Colours and looks", kTabPointer, 1, {"cursor", "color", "fill", "outline"}},
      {"Pointer animation", "Animation", kTabPointer, 1, {"cursor", "motion"}},
      {"Pointer movement", "Movement", kTabPointer, 1, {"cursor", "smooth", "smoothing", "path"}},
      {"Pointer tilt", "Tilt", kTabPointer, 1, {"cursor", "rotate", "angle"}},
      {"Click details", "Click details", kTabPointer, 1, {"cursor", "click", "size", "colour"}},
      {"Hide the pointer when idle", "Hide", kTabPointer, 1, {"cursor", "idle", "still"}},
      {"Pointer shadow", "Shadow", kTabPointer, 1, {"cursor", "drop shadow"}},
      {"Click sounds", "Click sounds", kTabPointer, 1, {"cursor", "audio", "custom sound"}},
      {"Keys on screen details", "Keys on screen", kTabPointer, 1, {"keyboard", "keystrokes", "position"}},
      {"Pointer drawing", "Drawing", kTabPointer, 1, {"cursor", "vector", "pixels", "sharp"}},
      // Callouts
      {"Add a callout", "Add at the playhead", kTabCallouts, 0,
       {"note", "highlight", "blur", "loupe", "magnifier", "annotation"}},
      {"Callout colour", "Colour", kTabCallouts, 0, {"note", "color", "label"}},
      {"Callout style", "Fine-tune callouts", kTabCallouts, 1, {"note", "look", "label", "bubble"}},
      {"Highlights and blurs", "Highlights and blurs", kTabCallouts, 1, {"mask", "spotlight", "redact", "hide"}},
      {"Loupe glass", "Loupe glass", kTabCallouts, 1, {"magnifier", "zoom lens"}},
  };
  return table;
}

constexpr std::string_view kIdPrefix = "setting:";

}  // namespace

const InspectorSection& InspectorSection::get(std::size_t index) {
  return kSections[index < kCount ? index : kCount - 1];
}

namespace settings_search {

std::span<const SettingEntry> table() { return rows(); }

std::string place_text(const SettingEntry& entry) {
  std::string text(InspectorSection::get(entry.section).name);
  if (entry.place == 1) text += " · More settings";
  if (entry.place == 2) text += " · Caption style";
  return text;
}

void register_entries(ui_kit::command_palette::CommandPalette& palette) {
  const auto& list = rows();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& row = list[i];
    ui_kit::command_palette::PaletteEntry e;
    e.id = std::string(kIdPrefix) + std::to_string(i);
    e.title = std::string(row.title);
    for (auto k : row.keywords) e.keywords.emplace_back(k);
    e.group = "Settings";
    e.hint = place_text(row);
    std::string icon;
    unicode::append_utf8(icon, InspectorSection::get(row.section).icon);
    e.icon = std::move(icon);
    ui_kit::command_palette::push(palette, std::move(e));
  }
}

std::optional<std::size_t> row_of(std::string_view id) {
  if (id.size() <= kIdPrefix.size() || id.substr(0, kIdPrefix.size()) != kIdPrefix) return std::nullopt;
  id.remove_prefix(kIdPrefix.size());
  // One leading "+" may stand before the digits; nothing else but digits.
  if (id.front() == '+') id.remove_prefix(1);
  if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t row = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), row);
  if (ec != std::errc() || end != id.data() + id.size() || row >= rows().size()) return std::nullopt;
  return static_cast<std::size_t>(row);
}

}  // namespace settings_search

}  // namespace palvoro
