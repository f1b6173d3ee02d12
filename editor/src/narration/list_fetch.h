#pragma once
// The list fetches of the voice and avatar pickers: each runs on a thread of
// its own and answers once on a channel. Only the newest one is read; older
// ones are kept until they have answered or ended, so no thread is left
// running unowned.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/src/channel.h"

namespace palvoro::list_fetch {

// Keeps `next` as the newest fetch; the one before it retires.
template <class Fetch>
void keep(std::optional<Fetch>& newest, std::vector<Fetch>& retired, Fetch next) {
  if (newest) retired.push_back(std::move(*newest));
  newest.emplace(std::move(next));
}

// Lets go of the retired fetches that have answered or ended, then gives the
// newest fetch's answer once it came (`stopped` when its thread ended without
// one) and forgets that fetch; nothing while it still runs.
template <class Fetch, class Answer>
std::optional<Answer> take_newest(std::optional<Fetch>& newest, std::vector<Fetch>& retired, Answer stopped) {
  std::erase_if(retired, [](Fetch& f) {
    auto got = f.answer.try_receive();
    return got || got.error() == RecvError::Closed;
  });
  if (!newest) return std::nullopt;
  auto got = newest->answer.try_receive();
  if (!got && got.error() == RecvError::Empty) return std::nullopt;
  Answer answer = got ? std::move(*got) : std::move(stopped);
  newest.reset();
  return answer;
}

}  // namespace palvoro::list_fetch
