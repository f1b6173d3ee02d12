#pragma once
// Small texts the lanes and the join tools share: an item's name inside its
// block, the line that tells what fixing restarts did, and quoted words.

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "editor/src/timeline/lane.h"
#include "project/src/transcript/restarts.h"
#include "project/src/transcript/word.h"

namespace palvoro::timeline {

namespace lanes {
// Paints `text` inside `rect` from 10 pt past its visible left edge, within
// the rectangle less 4 pt a side and ending in "…" when it is longer;
// nothing when under 24 pt would be left.
void item_label(ui_kit::Ui& ui, float visible_left, Rect rect, const std::string& text, Color colour,
                ui_kit::FontChoice font);
}  // namespace lanes

// A marker's hover text: "Intro · 0:04.25", with " · recorded" for a marker
// placed while recording and "Marker" for one without a label.
std::string marker_tooltip(const std::string& label, double output_ms, bool recorded);

namespace joins {
// “text”, cut to 63 characters and "…" from 65 characters on.
std::string quote_words(const std::string& text);
// The quoted words a restart cuts and the quoted words it keeps.
std::pair<std::string, std::string> restart_quotes(std::span<const Word> words, const Restart& restart);
}  // namespace joins

}  // namespace palvoro::timeline
