#pragma once
// The prompter: the speaker notes in a panel kept out of the recording,
// floating where the person puts it or docked under the camera, typed into
// directly, scrolling by itself while a recording runs (steadily, at the
// voice's pace, or following the words), saved 0.8 s after the last change.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/src/capture/live_follow.h"
#include "app/src/capture/notes_file.h"
#include "app/src/capture/notes_text.h"
#include "app/src/capture/spelling.h"
#include "app/src/capture/prompter_layout.h"
#include "app/src/capture/scroll_controller.h"
#include "app/src/native/canvas.h"
#include "app/src/native/panel.h"

namespace palvoro::prompter {

struct PrompterView {
  PrompterSettings settings;
  bool resizing = false;
  capture::Point resize_pointer;
  Rect resize_frame;
  double line_height = 0;
  std::weak_ptr<Panel> panel;
  bool recording = false, paused = false, notes_empty = true, editing = false, listening = false, speaking = false;
  bool back_to_top = false;
  std::uint8_t follow_status = 0;
  // The notes' text area.
  std::shared_ptr<NotesText> editor;
  bool editor_focused = false;
  // Words the spelling dictionary does not know are underlined while the
  // notes are not being recorded over.
  std::shared_ptr<Spelling> spelling;
  bool selecting = false;
  // The scroll step while the 16 ms timer runs (set by the prompter).
  std::function<void(double dt)> step;
  std::optional<double> last_step_time;
  bool timer_ticking = false;
};

// The text area of a panel body of w x h (points): the rect the notes show in.
Rect text_area(double w, double h, bool docked);
// The reading line's offset from the top of the text area.
double reading_line(const PrompterView& v, double area_height);
// The status line's text and whether it is muted, green, yellow or secondary.
enum class StatusColour : std::uint8_t { muted, green, yellow, secondary };
std::pair<std::string, StatusColour> status_line(const PrompterView& v);
// A number in its shortest form ("36", "36.5").
std::string short_number(double v);

// Text selections offered to other programs; the program sets it to the X
// selections, tests to a store of their own.
struct Selections {
  std::function<void(bool primary, const std::string& text)> set;
  std::function<std::optional<std::string>(bool primary)> get;
};
void set_selections(Selections s);

class PrompterPanelView : public PanelView {
 public:
  explicit PrompterPanelView(std::shared_ptr<PrompterView> view) : view_(std::move(view)) {}
  void draw(Frame& frame) override;
  void on_command(std::uint32_t zone, ViewResponse& response) override;
  bool on_key(const KeyEvent& event, ViewResponse& response) override;
  bool on_press(double x, double y, std::uint32_t clicks, ViewResponse& response) override;
  void on_drag(double x, double y, ViewResponse& response) override;
  void on_release(double x, double y, ViewResponse& response) override;
  bool on_wheel(double x, double y, std::int32_t steps, ViewResponse& response) override;
  bool can_drag_window() const override { return !view_->settings.under_camera; }
  void on_window_dragged(ViewResponse& response) override;
  CursorKind cursor() const override;

 private:
  void store_frame();
  std::shared_ptr<PrompterView> view_;
};

struct FollowState {
  std::shared_ptr<RecorderStatus> mic_tap;
  bool words_known = false;
  double points_per_word = 0;
  ScrollController controller;
  LiveFollow live;
  bool instant_nudges = false;
};

class Prompter {
 public:
  static std::unique_ptr<Prompter> open(const Rect& frame, const PrompterSettings& settings,
                                        std::filesystem::path notes_path);
  ~Prompter();

  void sync_settings(const PrompterSettings& settings);
  void set_recording(bool recording, bool paused);
  void set_mic_tap(std::shared_ptr<RecorderStatus> tap);
  void tick();
  void nudge(double lines);
  std::string notes_text() const;
  void restart_follow();
  void show();
  // One 16 ms scroll step (the timer's work; tests call it with their own dt).
  void scroll_step(double dt);

  const PanelWindow<PrompterView>& window() const { return window_; }
  FollowState& follow() { return follow_; }
  const NotesFile& notes() const { return notes_; }
  bool timer_running() const { return timer_running_; }
  // Replaces the clock (tests); the default is the steady clock.
  void set_clock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

 private:
  Prompter() = default;
  void place_editor();
  void update_live();
  void sync_follow_position();
  double visible_height() const;
  double reading_offset() const;

  PanelWindow<PrompterView> window_;
  NotesFile notes_;
  FollowState follow_;
  double applied_font_size_ = 0;
  bool timer_running_ = false;
  bool docked_ = false;
  double em_line_ = 1.2;
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
  std::optional<Clock::time_point> last_step_;
};

}  // namespace palvoro::prompter
