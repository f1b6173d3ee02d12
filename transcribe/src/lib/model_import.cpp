/*
 * Brings a speech model from a folder the person chose into the models folder and tells which
 * engine it serves. A toolkit folder is converted, its engine read from the configuration;
 * otherwise the folder is searched for a ready model file under an engine's own file name, which
 * is checked and copied. Both ways leave the file so that ensure_model_file later accepts its
 * digest, either as the published one or through the record beside it.
 */
#include "transcribe/src/lib/model_import.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/fsutil.h"
#include "transcribe/src/lib/model_conversion.h"
#include "transcribe/src/lib/model_download.h"
#include "transcribe/src/lib/model_file.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;

// The engine of a toolkit folder's model, told by its width and depth.
Result<Engine> engine_of_config(const fs::path& config_path) {
  PV_TRY_ASSIGN(std::string text, fsutil::read_file(config_path, fsutil::own_file(1u << 20)));
  nlohmann::json config;
  try {
    config = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(Error(e.what(), ErrorKind::InvalidData).context("parsing " + config_path.string()));
  }
  // A missing key, a value that is not an integer, or a configuration that is not an object gives
  // 0, which matches no row below and so ends in the error.
  auto number = [&](const char* key) -> std::int64_t {
    return config.is_object() && config.contains(key) && config[key].is_number_integer() ? config[key].get<std::int64_t>()
                                                                                        : 0;
  };
  const std::int64_t width = number("d_model");
  const std::int64_t layers = number("encoder_layers");
  struct Size {
    Engine engine;
    std::int64_t width, layers;
  };
  for (const Size& s : {Size{Engine::WhisperBase, 512, 6}, Size{Engine::WhisperSmall, 768, 12},
                        Size{Engine::WhisperMedium, 1024, 24}}) {
    // Both numbers must agree: width 512 with 6 layers is base, but 512 with 4 layers is refused.
    if (s.width == width && s.layers == layers) return s.engine;
  }
  return fail(Error(fmt::format("the model in {} is not Whisper base, small or medium (width {}, {} layers)",
                                config_path.parent_path().string(), width, layers),
                    ErrorKind::InvalidData));
}

// Copies a model file into the models folder; a file that is not the
// published one (converted or quantised by the person) is recorded as theirs.
Status copy_model(const fs::path& from, Engine engine, const CancelFlag& cancel) {
  const fs::path to = model_path(engine);
  // Comes before anything is written, so a damaged file leaves the model already in place
  // untouched.
  PV_TRY(check_model_file(from));
  PV_TRY_ASSIGN(const std::string digest, sha256_file(from));
  if (cancel.is_cancelled()) return fail("cancelled");
  if (auto made = fsutil::create_private_dirs(models_dir()); !made) {
    return fail(std::move(made.error()).context("creating " + models_dir().string()));
  }
  // The chosen folder may be the models folder itself; the file then stays where it is, and only
  // its record is renewed.
  if (!fsutil::same_path(from, to)) {
    PV_TRY_ASSIGN(std::string bytes, fsutil::read_file(from, fsutil::own_file(std::uint64_t{4} << 30)));
    PV_TRY(fsutil::write_atomic(to, bytes));
  }
  std::error_code ec;
  // An old record describes the file that was there before. The error is ignored, since often
  // there is no record to remove.
  fs::remove(converted_record_path(to), ec);
  // Without this record, ensure_model_file would find a digest that is neither recorded nor
  // published and delete the person's file.
  if (digest != engine.model()->sha256) {
    nlohmann::ordered_json record;
    record["convertedFrom"] = from.string();
    record["sha256"] = digest;
    PV_TRY(fsutil::write_atomic(converted_record_path(to), record.dump(2) + "\n"));
  }
  return ok();
}

}  // namespace

Result<Engine> import_model_folder(const fs::path& folder, const CancelFlag& cancel) {
  // Tried first, so a folder holding both toolkit files and a ready model file is converted.
  if (is_convertible_folder(folder)) {
    PV_TRY_ASSIGN(const Engine engine, engine_of_config(folder / kConfigFile));
    if (auto made = fsutil::create_private_dirs(models_dir()); !made) {
      return fail(std::move(made.error()).context("creating " + models_dir().string()));
    }
    PV_TRY(convert_into(folder, model_path(engine), folder.string(), cancel));
    return engine;
  }
  // The first engine whose file is present wins and any others are left alone; if that file fails
  // its check, the import fails rather than trying the next.
  for (Engine engine : Engine::available()) {
    const fs::path file = folder / engine.model_file_name();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    PV_TRY(copy_model(file, engine, cancel));
    return engine;
  }
  return fail(Error(fmt::format("{} holds no speech model: it needs ggml-base.bin, ggml-small.bin or "
                                "ggml-medium.bin, or model.safetensors with config.json and vocab.json",
                                folder.string()),
                    ErrorKind::NotFound));
}

}  // namespace palvoro::transcribe
