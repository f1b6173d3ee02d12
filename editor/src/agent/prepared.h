#pragma once
// What an edit call had prepared off the UI thread before its operations
// run: videos already joined into the recording, deck pages drawn, frames of
// the recording captured, the coughs listened for, and the stage that holds
// the new files.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/state/asset_stage.h"
#include "editor/src/state/edits/deck_edits.h"
#include "project/src/takes.h"

namespace palvoro::agents {

// A video of an add_video operation, converted and joined as a take.
struct JoinedVideo {
  std::string path;  // as the operation names it
  std::string name;  // the new part's name
  TakeSpan take;
};

// The pages of an add_deck operation, found again by its list of files.
struct PreparedDeck {
  std::vector<std::string> files;
  Deck deck;
};

// A frame of the recording drawn for a slide_picture_frame operation.
struct CapturedFrame {
  std::uint64_t slide = 0;
  bool after = false;
  std::filesystem::path picture;  // inside the stage
  double source_ms = 0;
  double at_ms = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double crop[4] = {0, 0, 1, 1};  // x, y, width, height of the source
};

struct PreparedEdit {
  std::vector<JoinedVideo> videos;
  bool videos_converted = false;  // some video was converted for the call
  std::deque<CapturedFrame> frames;
  std::vector<PreparedDeck> decks;
  std::optional<::palvoro::projects::AgentStage> stage;
  // Folders made for a project never saved (its decks sit beside the
  // recording): removed again unless the call commits.
  std::vector<std::filesystem::path> loose;
  // Why the recording's sound couldn't be listened to for coughs.
  std::optional<std::string> listening_failed;
};

}  // namespace palvoro::agents
