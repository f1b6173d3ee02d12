#pragma once
// Where the camera analysis gets its person matte network: a model of the
// model hub, downloaded once into the cache folder (verified) and loaded by
// the platform's matter, or an ONNX file in a folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "net/src/hub_download.h"
#include "platform/src/matte/person_matter.h"

namespace palvoro::webcam {

// A person matte network: the hub file that holds it and how it is fed.
struct MatteModel {
  net::HubFile file;
  platform::matte::NetworkShape shape;
};

// The network the analysis uses unless another is chosen: MODNet, a
// portrait matting network made for camera pictures (Apache-2.0), in its
// ONNX conversion on the hub.
const MatteModel& default_matte_model();

// Makes the matter a block analysis uses.
using MatterFactory = std::function<Result<std::unique_ptr<platform::matte::PersonMatter>>()>;

// A matter from `model` on the hub (`net::hub_endpoint`), downloaded into
// `matte_models_dir` the first time; `cancel` ends a download under way.
// Errors say that the person matte model could not be had and why.
MatterFactory hub_matter(MatteModel model, CancelFlag cancel = {});

// A matter from an ONNX file: the file itself, or the first .onnx file (by
// name) of a folder.
MatterFactory file_matter(std::filesystem::path file_or_folder, platform::matte::NetworkShape shape);

// The ONNX file a chosen model folder stands for. Errors: a folder without
// one, a path that is neither.
Result<std::filesystem::path> onnx_file_in(const std::filesystem::path& file_or_folder);

// The folder where a person may put a network of their own choosing (an
// ONNX file): "models/person-matte" in the data folder.
std::filesystem::path own_matte_model_dir();

// How a network of the person's own is fed, from what its file says: the
// picture size of its input (N × 3 × height × width; open sizes take
// `fallback`'s), the sample range of its metadata key "input_range"
// ("-1..1", the default, "0..1" or "0..255") and whether its answer is a
// probability or a logit (metadata key "output": "probabilities", the
// default, or "logits"). Errors say why the network can't be used.
Result<platform::matte::NetworkShape> own_network_shape(const std::filesystem::path& model,
                                                        const platform::matte::NetworkShape& fallback);

// The id the analysis records for the network of a file: "sha256:" and the
// file's SHA-256 (remembered while the file's size and time stay).
Result<std::string> matte_network_id(const std::filesystem::path& file);

// The network the analyses would use now, found without asking the hub:
// the id of the first .onnx file of `own_matte_model_dir`, else of the
// default network's downloaded copy; empty when neither is here.
std::string available_matte_network();

// What `available_matte_network` would read, without reading it: the file's
// path, size and time (empty when there is none). Cheap enough to look at
// every few seconds, so that a network put in the folder while a project is
// open is picked up.
std::string matte_network_stamp();

// The matter of the analyses of this process: the first .onnx file of
// `own_matte_model_dir` when there is one (fed by `own_network_shape`), else
// `hub_matter` of the default model. A failure is logged and remembered for
// a few minutes, so that the blocks analysed meanwhile neither download
// again nor log again.
MatterFactory default_matter(CancelFlag cancel = {});

// Why the person mattes can't be made, as the person is told it: what went
// wrong in a sentence, what to do in another, and the folder where a
// network goes (the transport's own words are only logged).
struct MatteProblem {
  enum class Kind {
    Offline,   // the model hub can't be reached
    Refused,   // the hub answered that it doesn't give the default network
    Download,  // the hub was reached but the download failed
    Unusable,  // the person's file is not a network this program can use
    Failed,    // the network failed on a camera picture
  };
  Kind kind = Kind::Offline;
  std::string cause;
  std::string what_to_do;
  std::filesystem::path folder;
  // The cause and what to do, as one text (a screen reader's label).
  std::string text() const { return cause + " " + what_to_do; }
};

// The last failure of `default_matter` (or of a network on a camera
// picture), until a later matter is made. None while nothing failed.
std::optional<MatteProblem> matte_network_problem();
// Remembers a network that fails on camera pictures (`default_matter`
// remembers its own failures; the caller logs what the network said).
void note_matte_failure();
// Lets the next `default_matter` try again at once (a project opened anew);
// the problem stays told until a matter is made.
void forget_matte_failure();

// The size of the mattes kept for a camera picture: at most 320 pixels
// wide, the picture's shape kept.
std::pair<std::uint32_t, std::uint32_t> matte_size(std::uint32_t width, std::uint32_t height);

}  // namespace palvoro::webcam
