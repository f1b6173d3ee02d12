#pragma once
// A file manager of the test's own on a session bus: it takes the desktop
// file manager's name, notes the method and the URIs of each ShowItems or
// ShowFolders call, and answers each one a set time after it came, on a
// thread of its own, as a file manager that starts on demand would.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace palvoro::platform::testing {

class FakeFileManager {
 public:
  struct Call {
    std::string method;  // "ShowItems" or "ShowFolders"
    std::vector<std::string> uris;
  };

  FakeFileManager(const std::string& bus_address, std::chrono::milliseconds delay);
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;
  ~FakeFileManager();

  // Whether it holds the file manager's name on the bus.
  bool owned() const;
  std::vector<Call> calls() const;
  // Waits up to 10 s until `n` calls came; false when fewer did.
  bool wait_for_calls(std::size_t n) const;
  // When it last answered (the clock's zero before any answer).
  std::chrono::steady_clock::time_point last_answer() const;

  struct State;  // the bus side's, in the source

 private:
  std::unique_ptr<State> state_;
};

}  // namespace palvoro::platform::testing
