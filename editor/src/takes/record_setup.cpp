/*
 * Opens a camera for the setup sheet and keeps it in `camera_preview`. `SystemCamera` adapts the
 * recorder's camera take to `LiveCamera`, so the same object gives the live picture and later
 * writes the video. `RecordSetup` reaches it through a starter function, which lets another source
 * take its place. The two drawing helpers at the end keep no state of their own.
 */
#include "editor/src/takes/record_setup.h"

#include "editor/src/common/shared_widgets.h"
#include "editor/src/takes/take_recorder.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"

namespace palvoro {

namespace {
constexpr std::uint32_t kPreviewLines = 1080;

// Owns the take until `stop`; after that `take_` is null, the getters answer nothing and
// `record_to` fails.
class SystemCamera final : public LiveCamera {
 public:
  explicit SystemCamera(std::unique_ptr<CameraTakeRecorder> take) : take_(std::move(take)) {}
  // Dropping the camera without a `stop` still ends the take, but its result is lost.
  ~SystemCamera() override { (void)stop(); }
  std::shared_ptr<const CameraPreviewFrame> latest_preview() override {
    return take_ ? take_->latest_preview() : nullptr;
  }
  Status record_to(const std::filesystem::path& folder) override {
    if (!take_) return tl::unexpected(Error("the camera was stopped"));
    return take_->begin_recording(folder);
  }
  std::optional<double> first_frame_clock() override { return take_ ? take_->first_frame_secs() : std::nullopt; }
  std::optional<std::string> error_text() override { return take_ ? take_->error() : std::nullopt; }
  Result<std::optional<Written>> stop() override {
    if (!take_) return std::optional<Written>();
    // Ownership passes to the recorder; with `take_` cleared, a second call, such as the
    // destructor's, returns nothing instead of stopping twice.
    auto result = CameraTakeRecorder::stop(std::move(take_));
    take_.reset();
    if (!result) return tl::unexpected(result.error());
    if (!*result) return std::optional<Written>();
    const CameraTakeResult& r = **result;
    return std::optional<Written>(Written{r.start_secs, r.duration_ms, r.width, r.height});
  }

 private:
  std::unique_ptr<CameraTakeRecorder> take_;
};

}  // namespace

CameraStarter system_camera() {
  return [](const std::optional<std::string>& id, std::uint32_t lines) -> Result<std::unique_ptr<LiveCamera>> {
    auto take = CameraTakeRecorder::start(id, lines);
    if (!take) return tl::unexpected(take.error());
    return std::unique_ptr<LiveCamera>(std::make_unique<SystemCamera>(std::move(*take)));
  };
}

void RecordSetup::start_camera() { start_camera(take_recorder::device_choices().camera_id); }

void RecordSetup::start_camera(const std::optional<std::string>& saved_camera) {
  // A running preview stays even when another camera is asked for, so switching needs
  // `stop_camera` first.
  if (camera_preview) return;
  const CameraStarter open = open_camera ? open_camera : system_camera();
  auto started = open(saved_camera, kPreviewLines);
  // A saved camera that is gone or busy: the default one serves instead.
  if (!started) started = open(std::nullopt, kPreviewLines);
  // `started` now holds the second attempt, so the message gives the default camera's error, not
  // the saved one's.
  if (!started) {
    inline_error = "Couldn\u2019t start the camera: " + started.error().to_string();
    return;
  }
  camera_preview = std::move(*started);
  // A start that works removes the message of an earlier failure.
  inline_error.reset();
}

void RecordSetup::stop_camera() {
  if (!camera_preview) return;
  (void)camera_preview->stop();
  // An empty pointer is what lets `start_camera` open a camera again.
  camera_preview.reset();
}

namespace record_setup {

void summary_text(ui_kit::Ui& ui, std::string_view title, std::string_view first, std::string_view second,
                  ui_kit::Color title_color, ui_kit::Color detail_color) {
  ui.layout(ui_kit::Ui::Flow::TopDown, ui_kit::Ui::Align::Start, [&](ui_kit::Ui& col) {
    col.set_spacing({2, 2});
    // The text is laid out first because its measured size is what gets allocated; it is then
    // drawn from the `min` corner of that area.
    const ui_kit::Galley t = col.layout_text(
        ui_kit::TextLayout::single(std::string(title), {ui_kit::FontFamily::SemiBold, 13}, title_color));
    col.galley(col.allocate(t.size).min, t);
    const ui_kit::Galley d = col.layout_text(ui_kit::TextLayout::single(
        std::string(first) + " \u00B7 " + std::string(second), {ui_kit::FontFamily::Proportional, 12}, detail_color));
    col.galley(col.allocate(d.size).min, d);
  }, "summary");
}

// Returns nothing: a choice reaches the caller through what `menu` itself changes.
void change_button(ui_kit::Ui& ui, const std::function<bool(ui_kit::Ui&)>& menu) {
  takes_ui::menu_button(ui,
                        ui_kit::KitButton("Change")
                            .with_trailing_icon("\xee\x84\xb6")  // U+E136
                            .with_kind(ui_kit::ButtonKind::Secondary)
                            .with_size(ui_kit::ButtonSize::Medium),
                        "record-setup-change", 220, menu);
}

}  // namespace record_setup
}  // namespace palvoro
