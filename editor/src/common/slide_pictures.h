#pragma once
// Slide pictures as the open project shows them, for every panel that lists
// slides (the saved slides, the takes strip): the one card drawing context
// they are rendered with, made off the UI thread, the pictures drawn off it
// too, and each frame's small share of slow work.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "project/src/slides/slide.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
class CardContext;
struct EditorState;
}  // namespace palvoro

namespace palvoro::slides {

// When each picture file a slide shows last changed, for its cache key: its
// picture, its second picture, then each element's picture from a file, in
// that order; a relative path is read inside `folder` when that is known.
// None for a file whose time cannot be read.
std::vector<std::optional<std::filesystem::file_time_type>> picture_file_times(
    const std::optional<std::filesystem::path>& image, const std::optional<std::filesystem::path>& second_image,
    std::span<const SlideElement> elements, const std::optional<std::filesystem::path>& folder);

}  // namespace palvoro::slides

namespace palvoro::slide_pictures {

// The one card drawing context of the editor's slide pictures and fit
// checks, made once off the UI thread; none until it is ready. The caller
// holds the lock only while it lays out or draws one slide.
std::optional<std::pair<std::unique_lock<std::mutex>, CardContext*>> card_context();
// Starts making it, if it is not made or being made; never waits.
void prepare_card_context();
// Starts making it and waits up to `timeout` for it; whether it is ready.
bool wait_for_card_context(std::chrono::milliseconds timeout);
// Waits up to `timeout` until every slide picture asked for is drawn.
bool wait_for_pictures(std::chrono::milliseconds timeout);

// Whether this frame has rendering time left (else a repaint is asked for),
// and the time spent since `began` counted against it.
bool share_left(ui_kit::Host& host);
void spend_since(const ui_kit::Host& host, std::chrono::steady_clock::time_point began);

// The picture of `slide` as the project shows it, `height` pixels high and
// 16:9 wide, or the output's shape for slides laid out on the frame itself
// (before-and-after, blank, free elements, a text-and-picture step).
// Rendered once per look of the slide, on a thread of its own: 0 until it
// is drawn (the window is woken then, and the first call after hands the
// picture to the kit) or when it cannot be drawn. An urgent picture (the
// one the stage shows) is drawn before the lists' pictures asked earlier.
ui_kit::Id thumbnail(ui_kit::Host& host, EditorState& s, const SlideItem& slide, std::uint32_t height = 216,
                     bool urgent = false);

// Paints the picture fitted into `box`, its shape kept, centred; the
// rectangle it took (`box` itself when the picture is not known).
ui_kit::Rect paint_fitted(ui_kit::Ui& ui, ui_kit::Id picture, ui_kit::Rect box);

}  // namespace palvoro::slide_pictures
