#include "editor/src/sheets/export_destination.h"

#include <optional>
#include <utility>

#include "editor/src/choosers/dialogs.h"

namespace palvoro::export_sheet {

namespace {

class DesktopDestination final : public DestinationChooser {
 public:
  explicit DesktopDestination(choosers::Waker waker) : waker_(std::move(waker)) {}

  void open(const std::filesystem::path& suggested) override {
    pending_.emplace(dialogs::choose_export_file(waker_, suggested));
  }

  std::optional<std::filesystem::path> poll() override {
    if (!pending_) return std::nullopt;
    auto answer = pending_->poll();
    if (!answer) return std::nullopt;
    pending_.reset();
    auto chosen = PendingChooser::first(*answer);
    return chosen ? *chosen : std::filesystem::path();
  }

 private:
  choosers::Waker waker_;
  std::optional<PendingChooser> pending_;
};

}  // namespace

std::shared_ptr<DestinationChooser> desktop_destination_chooser(choosers::Waker waker) {
  return std::make_shared<DesktopDestination>(std::move(waker));
}

}  // namespace palvoro::export_sheet
