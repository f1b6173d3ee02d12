/*
 * Reads a link's text into a command byte and an argument byte, and turns that pair back into
 * words or into the question put to the person. Parsing strips the scheme and query, lowers the
 * words and looks them up in constant tables; the argument's meaning depends on the command, with
 * 255 for none. The table numbers, the canonical words and the question's cases must therefore
 * agree. Nothing is stored between calls, and nothing here carries a command out.
 */
#include "app/src/app/link.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "agent/src/setup/setup.h"

namespace palvoro::link {

namespace {

// Changes A to Z only, whatever the locale, so bytes of a multi-byte character pass through
// unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Compares plain characters, which avoids std::isspace: that depends on the locale and is
// undefined for negative char values.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The words after one of our schemes, past leading blanks and slashes and up
// to any query or fragment; nothing when the text is not one of our links.
std::optional<std::string_view> link_words(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  // The scheme is matched exactly as written, case included; only the words after it are lowered,
  // later in `parse`.
  for (std::string_view scheme : {std::string_view("palvoro:"), std::string_view("dovizedadazora:")}) {
    if (text.substr(0, scheme.size()) != scheme) continue;
    std::string_view rest = text.substr(scheme.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
    return rest;
  }
  return std::nullopt;
}

// `argument` is what the word alone implies; `parse` replaces it when a settings page or an agent
// client follows the slash.
struct Word {
  std::string_view word;
  std::uint8_t command;
  std::uint8_t argument;
};

// Words must be lower case, since they are compared with lowered input, and unique, since the
// first match wins. Several may share a command: "export" and "export-to-file" both give Export
// with 0.
constexpr std::array kWords{
    Word{"record", Record, kNoArgument},
    Word{"start-recording", Record, kNoArgument},
    Word{"record-display", Record, 0},
    Word{"record-window", Record, 1},
    Word{"record-area", Record, 2},
    Word{"record-device", Record, 3},
    Word{"finish-recording", FinishRecording, kNoArgument},
    Word{"stop-recording", FinishRecording, kNoArgument},
    Word{"cancel-recording", CancelRecording, kNoArgument},
    Word{"restart-recording", RestartRecording, kNoArgument},
    Word{"pause-recording", PauseRecording, kNoArgument},
    Word{"resume-recording", PauseRecording, kNoArgument},
    Word{"add-marker", AddMarker, kNoArgument},
    Word{"new-recording", NewRecording, kNoArgument},
    Word{"open-settings", OpenSettings, kNoArgument},
    Word{"settings", OpenSettings, kNoArgument},
    Word{"open-ai-settings", OpenSettings, 2},
    Word{"connect-agent", ConnectAgent, kNoArgument},
    Word{"connect", ConnectAgent, kNoArgument},
    Word{"open-projects", OpenProjects, kNoArgument},
    Word{"open-projects-folder", OpenProjectsFolder, kNoArgument},
    Word{"open-recordings-folder", OpenProjectsFolder, kNoArgument},
    Word{"export-to-file", Export, 0},
    Word{"export", Export, 0},
    Word{"export-to-clipboard", Export, 1},
    Word{"copy-to-clipboard", Export, 1},
    Word{"copy-and-zip-project", CopyAndZipProject, kNoArgument},
    Word{"toggle-speaker-notes", ToggleSpeakerNotes, kNoArgument},
    Word{"toggle-recording-area-cover", ToggleAreaHighlight, kNoArgument},
    Word{"toggle-area-highlight", ToggleAreaHighlight, kNoArgument},
    Word{"toggle-recording-controls", ToggleRecordingControls, kNoArgument},
};

struct PageWord {
  std::string_view word;
  std::uint8_t page;
};
// Several spellings may lead to one page. The numbers must match those in `page_word`, or a parsed
// link would be written back as another page.
constexpr std::array kPages{
    PageWord{"general", 0}, PageWord{"recording", 1}, PageWord{"ai", 2},    PageWord{"voice", 2},
    PageWord{"ai-voice", 2}, PageWord{"agent", 3},    PageWord{"agents", 3}, PageWord{"share", 5},
    PageWord{"sharing", 5},  PageWord{"shortcuts", 6}, PageWord{"storage", 7}, PageWord{"about", 8},
};

// Canonical words of the pages and of the agent clients.
constexpr std::string_view page_word(std::uint8_t page) {
  // An empty result means the number has no page word, as with 4 or 255; `command_text` then
  // leaves the page out.
  switch (page) {
    case 0: return "general";
    case 1: return "recording";
    case 2: return "ai-voice";
    case 3: return "agents";
    case 5: return "sharing";
    case 6: return "shortcuts";
    case 7: return "storage";
    case 8: return "about";
    default: return {};
  }
}

}  // namespace

std::uint8_t parse_client(std::string_view word) {
  // `command_text` uses this number as an index into `setup::kClients`, so the enum's values have
  // to follow that array's order.
  auto client = setup::parse_client(word);
  return client ? static_cast<std::uint8_t>(*client) : kNoArgument;
}

std::optional<LinkCommand> parse(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  const std::optional<std::string_view> words = link_words(text);
  if (!words) return std::nullopt;
  std::string_view rest = *words;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // Without a slash this is npos, and the substr below then takes the whole text as the command.
  const auto slash = rest.find('/');
  const std::string command = lower(rest.substr(0, slash));
  std::string argument;
  if (slash != std::string_view::npos) {
    std::string_view after = rest.substr(slash + 1);
    // Only the part up to the next slash counts; anything further is ignored.
    argument = lower(after.substr(0, after.find('/')));
  }
  for (const Word& w : kWords) {
    if (w.word != command) continue;
    LinkCommand out{w.command, w.argument};
    // Tests the word rather than the command, so "open-ai-settings" keeps its page 2 whatever
    // follows it. An unknown page leaves 255, and the link still counts as open-settings.
    if (command == "settings" || command == "open-settings") {
      for (const PageWord& p : kPages)
        if (p.word == argument) out.argument = p.page;
    } else if (w.command == ConnectAgent) {
      out.argument = argument.empty() ? kNoArgument : parse_client(argument);
    }
    return out;
  }
  return std::nullopt;
}

std::optional<LinkCommand> parse_or_unknown(std::string_view text) {
  if (auto known = parse(text)) return known;
  // `parse` gives nothing both for foreign text and for an unknown word; asking `link_words` again
  // tells them apart. A bare "palvoro:" counts as unknown, because its words are empty but
  // present.
  if (link_words(text)) return LinkCommand{kUnknownCommand, kNoArgument};
  return std::nullopt;
}

// Synonyms collapse here: "resume-recording" parses to PauseRecording and comes back as
// "pause-recording".
std::string command_text(std::uint8_t command, std::uint8_t argument) {
  switch (command) {
    case Record:
      switch (argument) {
        case 0: return "record-display";
        case 1: return "record-window";
        case 2: return "record-area";
        case 3: return "record-device";
        default: return "record";
      }
    case FinishRecording: return "finish-recording";
    case CancelRecording: return "cancel-recording";
    case RestartRecording: return "restart-recording";
    case PauseRecording: return "pause-recording";
    case AddMarker: return "add-marker";
    case NewRecording: return "new-recording";
    case OpenSettings: {
      auto w = page_word(argument);
      return w.empty() ? std::string("open-settings") : fmt::format("open-settings/{}", w);
    }
    case ConnectAgent:
      // The bound check keeps 255, or any number past the list, from indexing the array; such a
      // link is written without a client.
      return argument < setup::kClients.size()
                 ? fmt::format("connect-agent/{}", setup::canonical_name(setup::kClients[argument]))
                 : std::string("connect-agent");
    case OpenProjects: return "open-projects";
    case OpenProjectsFolder: return "open-projects-folder";
    case Export: return argument == 1 ? "export-to-clipboard" : "export-to-file";
    case CopyAndZipProject: return "copy-and-zip-project";
    case ToggleSpeakerNotes: return "toggle-speaker-notes";
    case ToggleAreaHighlight: return "toggle-area-highlight";
    case ToggleRecordingControls: return "toggle-recording-controls";
    default: return "unknown";
  }
}

std::string shown_text(std::string_view given, std::uint8_t command, std::uint8_t argument) {
  std::string_view rest = link_words(given).value_or(std::string_view());
  while (!rest.empty() && (rest.back() == '/' || is_space(rest.back()))) rest.remove_suffix(1);
  // The cast matters where char is signed: bytes from 0x80 up would be negative. A blank fails the
  // test too, so "record area" is shown by its canonical words.
  const bool printable = std::all_of(rest.begin(), rest.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f;
  });
  if (rest.empty() || rest.size() > 80 || !printable) return command_text(command, argument);
  return std::string(rest);
}

LinkQuestion question(std::uint8_t command, std::uint8_t argument, const std::optional<std::string>& project_label,
                      bool paused) {
  // Only the export and ZIP questions use the label.
  const std::string label = project_label.value_or("your latest project");
  LinkQuestion q;
  switch (command) {
    case Record: {
      // Completes "asks to start recording ..."; it stays for an argument outside 0 to 3, such as
      // 255.
      std::string_view target = "with your last choices";
      switch (argument) {
        case 0: target = "your display"; break;
        case 1: target = "a window (you pick it next)"; break;
        case 2: target = "an area of your screen (you pick it next)"; break;
        case 3: target = "your phone or tablet"; break;
        default: break;
      }
      q = {"\uE3EE", "Start recording?", fmt::format("A link asks to start recording {}. {}", target, kOnlyIfYouAsked),
           "Record", false};
      break;
    }
    case FinishRecording:
      q = {"\uE46C", "Stop recording?", fmt::format("A link asks to stop and save the recording. {}", kOnlyIfYouAsked),
           "Stop Recording", false};
      break;
    case CancelRecording:
      // The last value marks the question as dangerous; discarding and restarting set it, as both
      // throw recorded material away.
      q = {"\uE4A6", "Discard the recording?",
           fmt::format("A link asks to delete the recording in progress. This can\u2019t be undone. {}", kOnlyIfYouAsked),
           "Discard", true};
      break;
    case RestartRecording:
      q = {"\uE038", "Restart the take?",
           fmt::format("A link asks to throw the current take away and record it again. {}", kOnlyIfYouAsked),
           "Restart", true};
      break;
    case PauseRecording:
      // Pause and resume links share one command, so the recording's present state chooses the
      // wording, not the word in the link.
      if (paused)
        q = {"\uE3D0", "Resume recording?", fmt::format("A link asks to resume the recording. {}", kOnlyIfYouAsked),
             "Resume", false};
      else
        q = {"\uE39E", "Pause recording?", fmt::format("A link asks to pause the recording. {}", kOnlyIfYouAsked),
             "Pause", false};
      break;
    case Export:
      // Only 1 means the clipboard and any other value a file, the same split as in
      // `command_text`.
      if (argument == 1)
        q = {"\uE196", fmt::format("Copy \u201c{}\u201d to the clipboard?", label),
             fmt::format("A link asks to export \u201c{}\u201d and put the video on your clipboard, replacing what\u2019s "
                         "there. Whatever you paste it into gets the whole video. {}",
                         label, kOnlyIfYouAsked),
             "Export and Copy", false};
      else
        q = {"\uEAF0", fmt::format("Export \u201c{}\u201d?", label),
             fmt::format("A link asks to export \u201c{}\u201d as an MP4 into your recordings folder. {}", label,
                         kOnlyIfYouAsked),
             "Export", false};
      break;
    case CopyAndZipProject:
      q = {"\uE958", fmt::format("Copy \u201c{}\u201d as a ZIP?", label),
           fmt::format("A link asks to zip \u201c{}\u201d with its full screen recording and put it on your clipboard, "
                       "replacing what\u2019s there. Whatever you paste it into gets the recording. {}",
                       label, kOnlyIfYouAsked),
           "Copy ZIP", false};
      break;
    default:
      // Commands without a question of their own are named by their canonical words, for instance
      // “add-marker”.
      q = {"\uE2E2", "Allow this link?",
           fmt::format("A link asks for \u201c{}\u201d. {}", command_text(command, argument), kOnlyIfYouAsked), "Allow",
           false};
      break;
  }
  return q;
}

}  // namespace palvoro::link
