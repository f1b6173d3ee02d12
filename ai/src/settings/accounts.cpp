#include "ai/src/settings/accounts.h"

#include <nlohmann/json.hpp>

#include "ai/src/net/net.h"

namespace palvoro {

Accounts::Accounts(keys::AiKeyStore keys, AiSettings settings, Endpoints endpoints, bool saves, bool checks_online)
    : settings_(std::move(settings)),
      keys_(std::move(keys)),
      endpoints_(std::move(endpoints)),
      saves_(saves),
      checks_online_(checks_online),
      runs_workers_(checks_online) {}

Accounts Accounts::make() { return make(Endpoints{}); }

Accounts Accounts::make(Endpoints endpoints) {
  return Accounts(keys::ai_key_slots(), AiSettings::load(), std::move(endpoints), true, true);
}

Accounts Accounts::detached(std::shared_ptr<keys::KeyStore> store, AiSettings settings) {
  return Accounts(keys::AiKeyStore(std::move(store)), std::move(settings), Endpoints{}, false, false);
}

std::string Accounts::debug() const {
  return std::string("Accounts { loaded: ") + (loaded_ ? "true" : "false") + ", settings: " +
         json::to_compact(settings_) + ", .. }";
}

void Accounts::load_keys(const Repaint& repaint) {
  if (loaded_) return;
  loaded_ = true;
  repaint_ = repaint;
  for (bool hg : {false, true}) key_job(hg, KeyWork::Reading, std::nullopt, repaint);
}

double Accounts::key_work_seconds(bool hg) const {
  const ServiceSlot& s = slot(hg);
  if (s.key_work == KeyWork::None) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - s.key_since).count();
}

void Accounts::key_job(bool hg, KeyWork kind, std::optional<std::string> key, const Repaint& repaint) {
  ServiceSlot& s = slot(hg);
  const std::uint64_t g = ++s.key_generation;
  s.key_work = kind;
  s.key_since = std::chrono::steady_clock::now();
  s.pending = kind == KeyWork::Saving ? key : std::nullopt;
  auto run = [store = keys_, hg, kind, key = std::move(key)]() -> Result<std::optional<std::string>> {
    switch (kind) {
      case KeyWork::Reading: return store.get(hg);
      case KeyWork::Saving:
        if (auto stored = store.set(hg, *key); !stored) return tl::unexpected(stored.error());
        return std::optional<std::string>();
      case KeyWork::Removing:
        if (auto cleared = store.clear(hg); !cleared) return tl::unexpected(cleared.error());
        return std::optional<std::string>();
      case KeyWork::None: break;
    }
    return std::optional<std::string>();
  };
  if (!runs_workers_) {
    take_key_result(KeyResult{hg, g, kind, run()});
    return;
  }
  const char* name = kind == KeyWork::Reading ? "ai-key-read" : kind == KeyWork::Saving ? "ai-key-save" : "ai-key-remove";
  // A read is given up at the quit; a save or a removal the person asked
  // for is waited for, as long as the keyring answers (its question to the
  // person is given up at the program's end of waits).
  const AtQuit rule = kind == KeyWork::Reading ? AtQuit::Stop : AtQuit::Finish;
  WindowJob& job = key_jobs_[hg ? 1 : 0];
  job = jobs(repaint).start(
      name, rule,
      [run = std::move(run), hg, g, kind](const CancelFlag& stop) mutable {
        keys::StopScope scope(stop);
        return KeyResult{hg, g, kind, run()};
      },
      [this](KeyResult r) { take_key_result(std::move(r)); });
  if (!job) {
    s.key_work = KeyWork::None;
    s.pending.reset();
    s.error = "couldn’t start talking to the system keyring";
  }
}

void Accounts::take_key_result(KeyResult r) {
  ServiceSlot& s = slot(r.heygen);
  if (r.generation != s.key_generation) return;
  std::optional<std::string> pending = std::move(s.pending);
  s.key_work = KeyWork::None;
  s.pending.reset();
  if (!r.result) {
    s.error = r.result.error().to_string();
    return;
  }
  s.error.reset();
  switch (r.kind) {
    case KeyWork::Reading:
      if (*r.result) {
        s.key = std::move(**r.result);
        check(r.heygen, repaint_);
      }
      break;
    case KeyWork::Saving:
      s.key = std::move(pending);
      s.key_saved = true;
      check(r.heygen, repaint_);
      break;
    case KeyWork::Removing:
      s.key.reset();
      s.status = Unchecked{};
      ++s.generation;
      forget_catalog(r.heygen);
      break;
    case KeyWork::None: break;
  }
}

void Accounts::forget_catalog(bool hg) {
  if (hg) {
    looks_ = Idle{};
  } else {
    voices_ = Idle{};
  }
}

void Accounts::check(bool hg, const Repaint& repaint) {
  ServiceSlot& s = slot(hg);
  const std::uint64_t g = ++s.generation;
  if (!s.key) return;
  s.status = Checking{};
  if (hg) {
    looks_ = Loading{};
  } else {
    voices_ = Loading{};
  }
  if (!checks_online_) return;
  const std::string base = hg ? endpoints_.heygen : endpoints_.elevenlabs;
  // The job owns copies of what it needs; its network exchange ends with
  // its stop.
  WindowJob& job = check_jobs_[hg ? 1 : 0];
  job = jobs(repaint).start(
      "ai-account-check", AtQuit::Stop,
      [key = *s.key, base, g, hg](const CancelFlag& stop) {
        net::Agent agent = net::agent();
        agent.stop = stop;
        Message account{Message::Kind::Account, hg, g, false, {}, {}, {}};
        if (hg) {
          auto user = HeyGenClient(key, base, std::move(agent)).account();
          account.ok = user.has_value();
          account.text = user ? HeyGenClient::account_summary(*user) : user.error().to_string();
        } else {
          auto sub = ElevenLabsClient(key, base, std::move(agent)).subscription();
          account.ok = sub.has_value();
          account.text = sub ? sub->summary() : sub.error().to_string();
        }
        return account;
      },
      [this](Message m) {
        const bool found = m.ok;
        const bool heygen = m.heygen;
        const std::uint64_t generation = m.generation;
        take_message(std::move(m));
        if (found && generation == slot(heygen).generation) load_catalog(heygen, generation);
      });
  // A check that could not start is reported at once rather than left
  // checking for ever.
  if (!job) {
    s.status = Failed{"couldn’t start checking the account"};
    if (hg) {
      looks_ = Idle{};
    } else {
      voices_ = Idle{};
    }
  }
}

bool Accounts::set_key(bool hg, std::string_view text, const Repaint& repaint) {
  ServiceSlot& s = slot(hg);
  auto checked = keys::check_api_key_text(text);
  if (!checked) {
    s.error = checked.error().to_string();
    return false;
  }
  // A refusal of an earlier text no longer stands under this one.
  s.error.reset();
  if (repaint) repaint_ = repaint;
  key_job(hg, KeyWork::Saving, std::move(*checked), repaint_);
  return true;
}

void Accounts::remove_key(bool hg, const Repaint& repaint) {
  slot(hg).error.reset();
  if (repaint) repaint_ = repaint;
  key_job(hg, KeyWork::Removing, std::nullopt, repaint_);
}

void Accounts::take_message(Message m) {
  switch (m.kind) {
    case Message::Kind::Account: {
      ServiceSlot& s = slot(m.heygen);
      if (m.generation != s.generation) break;
      if (m.ok) {
        s.status = Ready{std::move(m.text)};
      } else {
        s.status = Failed{std::move(m.text)};
        if (m.heygen) {
          looks_ = Idle{};
        } else {
          voices_ = Idle{};
        }
      }
      break;
    }
    case Message::Kind::Voices:
      if (m.generation != elevenlabs_.generation) break;
      if (m.ok) {
        voices_ = std::move(m.voices);
      } else {
        voices_ = Failed{std::move(m.text)};
      }
      break;
    case Message::Kind::Looks:
      if (m.generation != heygen_.generation) break;
      if (m.ok) {
        looks_ = std::move(m.looks);
      } else {
        looks_ = Failed{std::move(m.text)};
      }
      break;
  }
}

void Accounts::load_catalog(bool hg, std::uint64_t g) {
  const ServiceSlot& s = slot(hg);
  if (!s.key) return;
  const std::string base = hg ? endpoints_.heygen : endpoints_.elevenlabs;
  check_jobs_[hg ? 1 : 0] = jobs(repaint_).start(
      hg ? "ai-looks-list" : "ai-voices-list", AtQuit::Stop,
      [key = *s.key, base, g, hg](const CancelFlag& stop) {
        net::Agent agent = net::agent();
        agent.stop = stop;
        Message m{hg ? Message::Kind::Looks : Message::Kind::Voices, hg, g, false, {}, {}, {}};
        if (hg) {
          auto list = HeyGenClient(key, base, std::move(agent)).list_looks();
          m.ok = list.has_value();
          if (list) m.looks = std::move(*list);
          else m.text = list.error().to_string();
        } else {
          auto list = ElevenLabsClient(key, base, std::move(agent)).list_voices();
          m.ok = list.has_value();
          if (list) m.voices = std::move(*list);
          else m.text = list.error().to_string();
        }
        return m;
      },
      [this](Message m) { take_message(std::move(m)); });
  if (!check_jobs_[hg ? 1 : 0]) take_message(Message{hg ? Message::Kind::Looks : Message::Kind::Voices, hg, g, false,
                                                     "couldn’t start loading the catalog", {}, {}});
}

WindowJobs& Accounts::jobs(const Repaint& repaint) {
  if (!jobs_) jobs_ = std::make_unique<WindowJobs>(repaint ? repaint : repaint_);
  return *jobs_;
}

bool Accounts::poll() {
  if (jobs_) jobs_->answer_ready();
  if (!runs_workers_) return false;
  if (elevenlabs_.key_work != KeyWork::None || heygen_.key_work != KeyWork::None) return true;
  if (!checks_online_) return false;
  return std::holds_alternative<Checking>(elevenlabs_.status) || std::holds_alternative<Checking>(heygen_.status) ||
         std::holds_alternative<Loading>(voices_) || std::holds_alternative<Loading>(looks_);
}

void Accounts::change(const std::function<void(AiSettings&)>& apply) {
  if (apply) apply(settings_);
  if (!saves_) return;
  // The file is the meeting point: the change is made to what it holds now,
  // so a choice saved elsewhere in the meantime is kept.
  auto saved = AiSettings::update(apply);
  if (saved) {
    settings_ = std::move(*saved);
    settings_error_.reset();
  } else {
    settings_error_ = "Couldn’t save the AI settings: " + saved.error().to_string();
  }
}

void Accounts::set_voice_model(std::string model_id) {
  change([model_id](AiSettings& s) { s.voice_model = model_id; });
}

void Accounts::set_voice(const Voice& voice) {
  VoiceChoice choice{voice.voice_id, voice.name, voice.preview_url, std::nullopt};
  change([choice](AiSettings& s) { s.voice = choice; });
}

void Accounts::set_avatar(const heygen::Look& look) {
  AvatarChoice choice = AvatarChoice::from_look(look);
  change([choice](AiSettings& s) { s.set_avatar(choice); });
}

Result<std::string> fetch_voice_sample(const std::string& link) {
  if (link.size() < 8 || link.rfind("https://", 0) != 0) return fail("the sample is not a web link");
  return net::download(net::agent(), "the voice service", link, net::kPreviewLimit);
}

}  // namespace palvoro
