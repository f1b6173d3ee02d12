// Following the voice through the notes: how much evidence each move needs.

#include <gtest/gtest.h>

#include "project/src/speaker_notes/follow.h"

namespace palvoro {
namespace {

using Words = std::vector<std::string>;
using Pos = std::optional<std::size_t>;

const char* const kNotes = "alpha bravo charlie delta. echo foxtrot golf hotel";

TEST(SpeakerNotesFollow, NothingToFollow) {
  NotesFollower f(SpeakerNotes::parse(kNotes));
  EXPECT_EQ(f.follow_speech({}), Pos{});
  EXPECT_EQ(f.follow_speech(Words{"zulu", "yankee"}), Pos{});
  NotesFollower empty(SpeakerNotes::parse(""));
  EXPECT_EQ(empty.follow_speech(Words{"alpha"}), Pos{});
}

TEST(SpeakerNotesFollow, MovesNeedEnoughEvidence) {
  struct Case {
    std::size_t position;
    Words recent;
    Pos expected;
  };
  const Case cases[] = {
      {0, {"foxtrot", "golf"}, 7},            // two content words five tokens ahead
      {0, {"alpha"}, 1},                      // a small step on the newest word
      {0, {"charlie"}, {}},                   // one word, too far for a small step
      {0, {"zulu", "bravo"}, 2},              // the newest word alone, one token ahead
      {8, {"foxtrot", "golf"}, {}},           // at the end every move is backwards
      {8, {"echo", "foxtrot", "golf"}, 7},    // which takes about three words
  };
  for (const auto& c : cases) {
    NotesFollower f(SpeakerNotes::parse(kNotes), c.position);
    EXPECT_EQ(f.follow_speech(c.recent), c.expected) << c.position << " " << c.recent.back();
  }
  // A stop word alone never moves the reading place.
  NotesFollower stop(SpeakerNotes::parse("the alpha bravo"));
  EXPECT_EQ(stop.follow_speech(Words{"the"}), Pos{});
}

TEST(SpeakerNotesFollow, PositionStaysWithinTheNotes) {
  NotesFollower f(SpeakerNotes::parse(kNotes));
  f.set_position(100);
  EXPECT_EQ(f.position(), 8u);
  EXPECT_EQ(f.follow_speech(Words{"alpha"}), Pos{});
}

}  // namespace
}  // namespace palvoro
