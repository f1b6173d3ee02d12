// The transcript read tool.

#include "editor/src/agent/transcript_read.h"

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::agents {

// The transcript's words are walked in order and each is either skipped or turned into one entry,
// with source times mapped to playback times through the current slices. An empty or absent
// transcript still answers with a `words` array, so a caller can read that key in both cases.
Reply get_transcript(const EditorState* state, const json::Value& args) {
  if (!state) return no_project();
  if (!state->transcript || state->transcript->words.empty()) {
    return tool_reply(ui_kit::words::in_desktop_words("The project isn't transcribed yet. Call transcribe (it runs on this computer)."),
                      json::Value::object({{"words", json::Value::array()}}));
  }
  const Transcript& tr = *state->transcript;
  const std::span<const Slice> slices = state->live_slices();
  const timeline::Layout layout(slices);
  const auto from = arg_number(args, "from");
  const auto to = arg_number(args, "to");
  const bool bounded = from || to;
  // Cut words have no playback start to compare with `from` or `to`, so a bounded call leaves them
  // out even when `include_cut` is true.
  const bool include_cut = arg_bool(args, "include_cut").value_or(false) && !bounded;

  json::Value words = json::Value::array();
  for (std::size_t i = 0; i < tr.words.size(); ++i) {
    const Word& w = tr.words[i];
    json::Value entry = json::Value::object();
    if (transcript::word_in_slices(slices, w)) {
      const auto start = layout.try_source_to_output_ms(w.start_ms);
      if (start) {
        // Both bounds are inclusive and test the start alone. With from 2 and to 5, a word
        // starting at 5000 ms is kept however late it ends, and one starting at 1990 ms is dropped
        // even if it runs past 2000.
        if ((from && *start < *from * 1000) || (to && *start > *to * 1000)) continue;
        entry["start"] = output_seconds(*start);
      } else {
        if (bounded) continue;
        entry["start"] = nullptr;
      }
      entry["end"] = output_seconds(layout.source_to_output_ms(w.end_ms));
    } else {
      if (!include_cut) continue;
      entry["start"] = nullptr;
      entry["end"] = nullptr;
      entry["cut"] = true;
    }
    // This is the position in the whole transcript, not in the answer, so the indexes have gaps
    // wherever words were skipped.
    entry["index"] = i;
    entry["text"] = std::string(unicode::trim(w.text));
    if (w.hidden) entry["hidden_from_captions"] = true;
    if (w.kind == WordKind::SoundLabel) entry["sound"] = true;
    if (w.confidence < 0.5f) entry["unsure"] = true;
    words.push_back(std::move(entry));
  }
  const std::string text = fmt::format("{} words (of {} in the transcript).", words.size(), tr.words.size());
  return tool_reply(text, json::Value::object(
                              {{"language", tr.language}, {"key_terms", tr.key_terms}, {"words", std::move(words)}}));
}

}  // namespace palvoro::agents
