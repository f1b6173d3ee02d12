#pragma once
// The step number a numbered Split slide shows, from a cache of every
// slide's number that is counted again only when the editor's edit counter
// has moved on since (undo and redo move it too). Counting walks every slide
// and slice; the slide card, its fit check and the slide lists ask for a
// number on every frame.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "project/src/slides/slide.h"

namespace palvoro {

struct EditorState;

namespace slide_steps {

struct Cache {
  std::mutex lock;
  std::optional<std::uint64_t> built_at;  // the edit counter it was counted at; none: never counted
  // Slide id to its sequence (as it was when counted) and its number.
  std::map<std::uint64_t, std::pair<std::string, std::uint32_t>> numbers;
  std::uint64_t counts = 0;  // how many times it was counted
};

// The slide's step number from 1 within its sequence, in the order the
// slides first come as slide clips on the timeline; 0 when the slide has no
// step, is no Split slide, is on no slide clip, or its sequence changed
// since the count. Reads the editor state only; safe from any thread.
std::uint32_t number(const EditorState& s, const SlideItem& slide);
// The same as none for 0.
std::optional<std::uint32_t> shown_number(const EditorState& s, const SlideItem& slide);

}  // namespace slide_steps
}  // namespace palvoro
