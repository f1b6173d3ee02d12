#pragma once
// A small X input method for tests, on its own connection and thread (the
// server half of xcb-imdkit): it commits a fixed word for the key that types
// "a" and hands every other key back, as a real method does with keys it
// does not compose. XMODIFIERS="@im=" + `kName` makes clients look for it.

#include <atomic>
#include <memory>
#include <string>

namespace palvoro::platform::testing {

class TinyInputMethod {
 public:
  static constexpr char kName[] = "palvoro-test";
  static constexpr char kWord[] = "Gr\u00fc\u00dfe \u65e5\u672c\u8a9e";  // committed for "a"

  // Runs on the display DISPLAY names; `opened()` says whether it could.
  TinyInputMethod();
  ~TinyInputMethod();
  TinyInputMethod(const TinyInputMethod&) = delete;
  TinyInputMethod& operator=(const TinyInputMethod&) = delete;

  // Closes the method: its clients see it go.
  void stop();

  bool opened() const;
  // A client's input context got the focus.
  bool focused() const;
  // Keys handed back so far.
  int handed_back() const;

  struct State;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace palvoro::platform::testing
