#pragma once
// What the person sees of recording yourself before it starts: the
// "record-yourself" sheet's words (title, subtitle, primary button, the
// range, mode and length labels, the hint), its body (camera or voice
// switch, the preview box, the summary row with its "Change" menu, the
// hint), and the live camera picture: uploaded only when a new frame
// arrives, painted to cover its box from the picture's centre.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor/src/takes/record_scope.h"
#include "recorder/src/camera.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct RecordSetup;
}

namespace palvoro::record_yourself {

// ---- Words
// "This slide", the part's name, "The whole video", "From 0:05.00 to the
// end", "Over 0:05.00 – 0:09.50"; "Present “Deck”" while the deck is shown.
std::string range_label(const record_scope::RecordScope& scope, const std::optional<std::string>& deck_shown,
                        const std::optional<std::string>& part_label, double start_ms, double end_ms);
// "Just your voice", "Camera and voice" or "Camera only".
std::string mode_label(bool voice_only, bool use_microphone);
// "4.5s" under a minute, "1:05" from one on; "1 page", "3 pages".
std::string length_label(double length_ms, std::size_t pages);
// The setup's deck name, when it was given for this range (within 0.01 ms).
std::optional<std::string> deck_shown(const RecordSetup& setup, double start_ms, double end_ms);

struct SheetWords {
  std::string title;
  std::string subtitle;
  std::string primary;        // "Start presenting" or "Record"
  bool microphone_icon = false;  // else the record icon
};
SheetWords sheet_words(bool deck_shown, std::size_t pages, bool voice_only);
std::string hint_text(std::size_t pages, bool this_slide, bool has_recordings);

// ---- The live picture
// The texture region that covers a w × h box with a pw × ph picture from
// its centre; mirrored swaps left and right.
std::pair<ui_kit::Vec2, ui_kit::Vec2> cover_region(float pw, float ph, float w, float h, bool mirror);
struct LiveTexture {
  ui_kit::Id id = 0;
  std::uint64_t frame = 0;  // the number of the frame it shows
  int width = 0;
  int height = 0;
};
inline constexpr const char* kLiveTextureName = "record-yourself-live";
// Camera pictures at least this wide are shown from a half-size copy.
inline constexpr std::uint32_t kHalvedFromWidth = 1280;
// An NV12 picture (width and height multiples of 4) at half its size: each
// sample the mean of a 2 × 2 block.
std::vector<std::uint8_t> half_size_nv12(std::span<const std::uint8_t> nv12, std::uint32_t width, std::uint32_t height);
// Uploads the frame when it is new (creating the texture on the first);
// the texture and its size, none without a frame.
std::optional<LiveTexture> update_live_texture(std::optional<LiveTexture>& slot, ui_kit::Host& host,
                                               const CameraPreviewFrame* frame);
void free_live_texture(std::optional<LiveTexture>& slot, ui_kit::Host& host);
void paint_camera_image(ui_kit::Ui& ui, ui_kit::Rect rect, const LiveTexture& picture, float radius, bool mirror);

// ---- The body
struct SheetData {
  SheetData(RecordSetup& s, std::uint8_t& preference) : setup(s), present_with(preference) {}
  RecordSetup& setup;
  std::uint8_t& present_with;  // the person's preference: 0 camera, 1 just the voice
  std::optional<LiveTexture> picture;
  bool mirror = false;
  std::string range, mode, length;
  std::optional<std::uint64_t> slide_here;  // the slide "This slide" would record on
  bool two_parts = false;
  double playhead_ms = 0;
  // The deck being presented and the range it was given for.
  std::optional<std::string> stretch_name;
  std::optional<std::pair<double, double>> stretch_range;
  std::size_t pages = 0;
  bool has_recordings = false;
};
void setup_panel(SheetData& data, ui_kit::Ui& ui);

}  // namespace palvoro::record_yourself
