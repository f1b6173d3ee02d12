#include "editor/src/session/settings_search.h"

#include <charconv>
#include <string>

#include "base/src/unicode.h"
#include "ui-kit/src/widgets/reveal.h"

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

constexpr std::uint8_t kParts = 0, kWords = 1, kCamera = 2, kSound = 4, kFrame = 5, kZoom = 6, kPointer = 7,
                       kCallouts = 8;

const std::vector<SettingEntry>& rows() {
  static const std::vector<SettingEntry> table = {
      // Words
      {"Captions", "Captions", kWords, 0, {"subtitles", "show captions"}},
      {"Caption place and size", "Place", kWords, 2, {"subtitles", "position", "width", "margin"}},
      {"Caption animation", "Animation", kWords, 2, {"subtitles", "karaoke", "highlight", "word by word"}},
      {"Caption font", "Words", kWords, 2, {"subtitles", "font", "text size", "capitals", "per line"}},
      {"What captions include", "Include", kWords, 2, {"subtitles", "fillers", "punctuation", "lines"}},
      // Camera
      {"Camera layout", "How you appear", kCamera, 0,
       {"corner", "side by side", "cutout", "full screen", "bubble", "picture in picture"}},
      {"Where you appear", "Where", kCamera, 0, {"webcam", "position", "corner"}},
      {"Camera size", "Size", kCamera, 0, {"webcam", "bigger", "smaller"}},
      {"Camera shape", "Shape", kCamera, 0, {"webcam", "circle", "rounded", "square"}},
      {"Mirror the camera", "Mirror", kCamera, 0, {"webcam", "flip"}},
      {"Keep my face framed", "Keep my face framed", kCamera, 0, {"webcam", "face", "follow", "auto frame"}},
      {"Camera background", "Background", kCamera, 0, {"webcam", "blur", "remove background", "green screen"}},
      {"Camera look", "Look", kCamera, 0, {"webcam", "lut", "filter", "colour grade"}},
      {"Touch up", "Touch up", kCamera, 0, {"webcam", "skin", "smooth", "beauty"}},
      {"Fix my lighting", "Fix my lighting", kCamera, 0, {"webcam", "light", "exposure", "dark"}},
      {"Key light", "Key light", kCamera, 0, {"webcam", "light", "glow"}},
      {"Camera colour and fine-tune", "Colour and fine-tune", kCamera, 0, {"webcam", "brightness", "contrast", "saturation"}},
      {"Camera shape and place", "Shape and place", kCamera, 1, {"webcam", "border", "shadow", "margin"}},
      {"Hide during pauses", "Hide during pauses", kCamera, 1, {"webcam", "silence", "auto hide"}},
      {"Camera animation", "Animation", kCamera, 1, {"webcam", "pop", "transition", "motion"}},
      {"Hide the camera everywhere", "Hide everywhere", kCamera, 1, {"webcam", "off", "no camera"}},
      // Sound
      {"Remove background noise", "Remove background noise", kSound, 0,
       {"noise", "denoise", "noise reduction", "ac", "air conditioner", "fan", "hum", "hiss", "room noise"}},
      {"Voice", "Voice", kSound, 0, {"microphone", "mic", "level", "enhance"}},
      {"Voiceover", "Voiceover", kSound, 0, {"record voice", "narration", "mic"}},
      {"Music", "Music", kSound, 0, {"song", "soundtrack", "background music"}},
      {"When the music ends", "When the music ends", kSound, 0, {"loop", "fade", "song"}},
      {"Softer when someone talks", "Softer when someone talks", kSound, 0, {"ducking", "duck", "music volume"}},
      {"Overall volume", "Overall", kSound, 1, {"loudness", "lufs", "normalize", "level"}},
      {"Music details", "Music details", kSound, 1, {"fade in", "fade out", "song", "volume"}},
      // Frame
      {"Background", "Background", kFrame, 0, {"wallpaper", "gradient", "colour", "image"}},
      {"Frame look", "Look", kFrame, 0, {"style", "window"}},
      {"Corners", "Corners", kFrame, 0, {"rounded", "radius"}},
      {"Screen shadow", "Shadow", kFrame, 0, {"drop shadow", "depth"}},
      {"Crop", "Crop", kFrame, 0, {"trim edges", "cut"}},
      {"Background blur", "Background blur", kFrame, 1, {"blur", "wallpaper"}},
      {"Padding and smoothing", "Padding and smoothing", kFrame, 1, {"margin", "space", "corner smoothing"}},
      {"Shadow details", "Shadow details", kFrame, 1, {"shadow", "opacity", "size"}},
      {"Inset", "Inset", kFrame, 1, {"border", "edge"}},
      {"Motion blur", "Motion blur", kFrame, 1, {"blur", "movement"}},
      {"Frame rate", "Timeline", kFrame, 1, {"fps"}},
      {"Device frame", "Device frame", kFrame, 1, {"phone", "mockup", "bezel"}},
      // Parts
      {"Transitions", "Transitions", kParts, 0, {"cut", "fade", "join", "between parts"}},
      // Zoom
      {"How things move", "How things move", kZoom, 0, {"motion", "speed", "animation", "feel"}},
      {"Zoom in on clicks", "Zoom in on clicks", kZoom, 0, {"auto zoom", "zoom level"}},
      {"Zoom timing", "Timing", kZoom, 1, {"duration", "delay", "hold"}},
      {"Zoom behaviour", "Behaviour", kZoom, 1, {"follow", "pan", "zoom out"}},
      {"Zoom spring", "Zooms' own spring", kZoom, 1, {"stiffness", "damping", "mass"}},
      // Pointer
      {"Show the pointer", "Show the pointer", kPointer, 0, {"cursor", "hide cursor"}},
      {"Pointer style", "Everyday", kPointer, 0,
       {"cursor", "theme", "arrow", "halo", "spotlight", "loupe", "magnifier", "laser", "laser pointer", "comet",
        "sketch", "pixel", "play", "print", "outline"}},
      {"Pointer size", "Size", kPointer, 0, {"cursor", "bigger", "smaller"}},
      {"Click effect", "Click effect", kPointer, 0, {"cursor", "ripple", "ring", "highlight clicks"}},
      {"Click sound", "Click sound", kPointer, 0, {"cursor", "audio", "tap"}},
      {"Keys on screen", "Keys on screen", kPointer, 0, {"keyboard", "shortcuts", "keystrokes"}},
      {"Pointer colours", "Colours", kPointer, 1, {"cursor", "color", "fill", "outline"}},
      {"Pointer animation", "Animation", kPointer, 1, {"cursor", "motion"}},
      {"Pointer movement", "Movement", kPointer, 1, {"cursor", "smooth", "smoothing", "path"}},
      {"Pointer tilt", "Tilt", kPointer, 1, {"cursor", "rotate", "angle"}},
      {"Click details", "Click details", kPointer, 1, {"cursor", "click", "size", "colour"}},
      {"Hide the pointer when idle", "Hide when idle", kPointer, 1, {"cursor", "idle", "still"}},
      {"Pointer shadow", "Shadow", kPointer, 1, {"cursor", "drop shadow"}},
      {"Click sounds", "Click sounds", kPointer, 1, {"cursor", "audio", "custom sound"}},
      {"Keys on screen details", "Keys on screen details", kPointer, 1, {"keyboard", "keystrokes", "position"}},
      {"Pointer drawing", "Drawing", kPointer, 1, {"cursor", "vector", "pixels", "sharp"}},
      // Callouts
      {"Add a callout", "Add at the playhead", kCallouts, 0,
       {"note", "highlight", "blur", "loupe", "magnifier", "annotation"}},
      {"Callout colour", "Colour", kCallouts, 0, {"note", "color", "label"}},
      {"Callout style", "Style", kCallouts, 1, {"note", "look", "label", "bubble"}},
      {"Highlights and blurs", "Highlights and blurs", kCallouts, 1, {"mask", "spotlight", "redact", "hide"}},
      {"Loupe glass", "Loupe glass", kCallouts, 1, {"magnifier", "zoom lens"}},
      // Later rows go last, so the rows before keep their palette ids.
      {"Caption colours", "Colours", kWords, 2, {"subtitles", "color", "text colour", "highlight colour"}},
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
  if (id.substr(0, kIdPrefix.size()) != kIdPrefix) return std::nullopt;
  id.remove_prefix(kIdPrefix.size());
  std::size_t row = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), row);
  if (ec != std::errc() || end != id.data() + id.size() || row >= rows().size()) return std::nullopt;
  return row;
}

}  // namespace settings_search

namespace inspector {

void reveal_setting(InspectorView& view, ui_kit::Host& host, const SettingEntry& entry) {
  view.snapshot = {view.section};
  view.pending_section.reset();
  if (entry.section != view.section) {
    view.previous_section = view.section;
    view.section = entry.section;
  }
  view.caption_style_open = entry.place == 2;
  if (entry.place == 1) view.more_open = true;
  ui_kit::reveal::request(host, entry.label);
}

}  // namespace inspector
}  // namespace palvoro
