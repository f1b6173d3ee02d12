#pragma once
// An editor tool's answer in a test, waited for as the program's loop waits:
// an edit that prepares media first, or whose change is still being written
// to disk, answers later, and the loop's steps (the prepared edits' pump, the
// taking in of finished saves) run until it does.

#include <chrono>
#include <optional>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "editor/src/agent/edit_prepare.h"
#include "editor/src/agent/replies.h"
#include "editor/src/session/editor.h"
#include "editor/src/session/saving.h"

namespace palvoro::agents {

inline Reply wait_for_answer(Editor& editor, ToolOutcome out, std::string_view tool = "edit") {
  if (auto* reply = std::get_if<Reply>(&out)) return std::move(*reply);
  auto* pending = std::get_if<Pending>(&out);
  if (!pending) {
    ADD_FAILURE() << tool << " neither answered nor waits";
    return Reply{};
  }
  std::optional<Reply> got;
  EXPECT_TRUE(palvoro::test::eventually(
      [&] {
        pump_prepared_edits(&editor);
        if (auto r = pending->take()) got = std::move(*r);
        return got.has_value();
      },
      std::chrono::seconds(120)))
      << tool << " never answered";
  // The save the answer waited for is taken in as the next frame does.
  session::take_written_saves(editor);
  return got.value_or(Reply{});
}

}  // namespace palvoro::agents
