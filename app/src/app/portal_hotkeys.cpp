#include "app/src/app/portal_hotkeys.h"

#include "app/src/app/app_log.h"
#include "app/src/native/hotkeys.h"
#include "app/src/shortcuts/desktop_shortcuts.h"
#include "platform/src/host/global_shortcuts.h"

namespace palvoro::app {

using shortcuts::kSlotCount;

std::unique_ptr<PortalHotkeys> PortalHotkeys::open(HotkeyRegistrar* fallback, std::function<void(Action)> post,
                                                   std::filesystem::path asked) {
  std::unique_ptr<PortalHotkeys> self(new PortalHotkeys());
  self->fallback_ = fallback;
  self->post_ = std::move(post);
  PortalHotkeys* raw = self.get();
  auto portal =
      platform::global_shortcuts::Portal::open([raw](std::string_view id) { raw->pressed(id); }, std::move(asked));
  if (!portal) {
    log_line("global shortcuts: " + portal.error().to_string());
    return nullptr;
  }
  self->portal_ = std::move(*portal);
  return self;
}

PortalHotkeys::~PortalHotkeys() {
  // The portal's thread ends before what its presses reach goes.
  portal_.reset();
}

bool PortalHotkeys::add(int id, const settings::Shortcut& shortcut) {
  if (id < 1 || id > int(kSlotCount)) return fallback_ && fallback_->add(id, shortcut);
  std::lock_guard lock(m_);
  active_[id] = shortcut;
  if (auto it = bound_.find(id); it == bound_.end() || !(it->second == shortcut)) {
    bound_[id] = shortcut;
    bind_locked();
  }
  return true;
}

void PortalHotkeys::remove(int id) {
  if (id < 1 || id > int(kSlotCount)) {
    if (fallback_) fallback_->remove(id);
    return;
  }
  std::lock_guard lock(m_);
  active_.erase(id);
}

void PortalHotkeys::bind_locked() {
  std::vector<platform::global_shortcuts::Shortcut> list;
  for (const auto& [id, shortcut] : bound_) {
    const auto slot = static_cast<std::size_t>(id - 1);
    list.push_back({std::string(shortcuts::slot_id(std::uint8_t(slot))),
                    std::string(shortcuts::slot_description(std::uint8_t(slot))),
                    shortcuts::portal_trigger(shortcut).value_or("")});
  }
  portal_->bind(std::move(list), [](Result<std::vector<std::string>> r) {
    if (!r) log_line("global shortcuts: " + r.error().to_string());
  });
}

void PortalHotkeys::pressed(std::string_view name) {
  for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
    if (shortcuts::slot_id(std::uint8_t(slot)) != name) continue;
    const int id = int(slot) + 1;
    {
      std::lock_guard lock(m_);
      if (!active_.count(id)) return;
    }
    if (auto a = hotkeys::action_for(std::uint32_t(id)); a && post_) post_(std::move(*a));
    return;
  }
}

}  // namespace palvoro::app
