// Word times of long runs of speech against espeak-ng's own word events: a
// tool to measure the placement with, not a test (each run takes the
// default model a minute or so). Four runs of 40 to 60 s of speech at
// normal speed, each a few long sentences said with hardly a pause (as a
// person reads a paragraph), in three voices, the last full of titles,
// abbreviations and numbers with units. Three more runs, written after the
// placement was first tuned on the first four, are said at their own rates
// (150 and 185 words a minute), whatever --wpm asks, the last under a
// microphone's hiss. (espeak-ng keeps something of each run it says: a run
// said alone sounds a little different from the same run said after the
// others, so figures are compared between runs of the same choice.) The words heard are paired with the words said as
// word error rate scoring pairs them (the alignment of fewest edits); for
// each run and for all of them, of the words heard as said, the share of
// word starts and of word ends within 0.3 s and the worst, then every such
// word further than 0.3 s. A misheard word (one said word taken for
// another) has no said time of its own: its figures are shown apart.
//
//   word_times_probe [--all] [--lines] [--wpm N] [--next-word-ends] [--hiss DB] [--greedy] [run number]...
//       Each run is said as one paragraph, the first four at 175 words a
//       minute (espeak-ng's own rate); with --lines each sentence is said on its own, with the
//       pause and rate written beside it; --wpm sets the paragraphs' rate;
//       --all also prints what was said and heard and every word's times;
//       --next-word-ends judges each word's end against where the next word
//       begins even across a pause (espeak-ng's word events alone);
//       --hiss lays white noise this many dB below full scale under the
//       speech of every run, as a microphone's floor; --greedy decodes
//       greedily (the likeliest token at each step) in place of the
//       program's beam.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "transcribe/src/lib/transcription.h"
#include "transcribe/testing/real_model.h"
#include "transcribe/testing/spoken.h"

namespace palvoro::transcribe {
namespace {

using testing::aligned;
using testing::joined;
using testing::SpokenLine;

struct ProbeRun {
  const char* name;
  std::vector<SpokenLine> lines;
  int paragraph_wpm = 0;  // the rate this run's paragraph is said at; 0: the --wpm rate
  double hiss_db = 0;     // white noise this many dB below full scale under the speech; 0: none
};

std::vector<ProbeRun> runs() {
  return {
      {"office (en-us)",
       {
           {"en-us", "On the third of June, the whole team moved into the new building by the river, and by the end "
                     "of the week everyone had a desk near the windows, a locker for their things and a key to the "
                     "side door.", 300, 160},
           {"en-us", "The kitchen on the second floor opens at eight, the meeting rooms can be booked from the "
                     "calendar, and the parking spaces behind the building are shared by every company in it.", 250,
            160},
           {"en-us", "If anything is missing from your desk, write to the office manager before Friday, and she "
                     "will order it together with the new chairs, the lamps and the screens for the design team.", 300,
            160},
           {"en-us", "The last one to leave in the evening turns off the lights, closes the windows and locks the "
                     "front door, because the cleaners only come on Tuesdays and Thursdays.", 200, 160},
           {"en-us", "Visitors sign the book at the front desk and wear a badge, and someone from the team walks "
                     "them to the room and back again.", 0, 160},
       }},
      {"editor tour (en+f3)",
       {
           {"en+f3", "This short tour shows how a recording becomes a finished video in a few minutes, without "
                        "leaving the editor and without any other program.", 200, 170},
           {"en+f3", "First we trim the start, where the window was still opening, and cut the middle part where "
                        "nothing happens while the files are copied.", 250, 170},
           {"en+f3", "Then the zoom follows the pointer to the button we press, holds for a moment while the "
                        "dialog opens, and slowly returns to the whole screen.", 200, 170},
           {"en+f3", "The captions come from the voice track, so every word appears while it is said, and a "
                        "wrong word is corrected by typing over it in the transcript.", 300, 170},
           {"en+f3", "Finally we choose a background, add some quiet music under the voice, and export the "
                        "video for the web page.", 250, 170},
           {"en+f3", "The whole export takes about as long as the video itself, and the progress bar shows how "
                        "much is left, so you can close the window and come back when it is done.", 0, 170},
       }},
      {"kitchen (en+m3)",
       {
           {"en+m3", "Before you start, wash your hands, put on an apron and read the whole recipe once, so that "
                        "nothing surprises you halfway through.", 300, 150},
           {"en+m3", "Cut the onions into small pieces, fry them slowly in a little butter until they are soft "
                        "and golden, then add the garlic and stir for another minute.", 200, 150},
           {"en+m3", "Pour in the tomatoes, a glass of water and a pinch of salt, and let the sauce simmer "
                        "for twenty minutes while you boil the pasta in a large pot.", 250, 150},
           {"en+m3", "When the pasta is ready, keep a cup of its water, drain the rest and mix everything "
                        "together in the pan.", 200, 150},
           {"en+m3", "Serve it at once with some cheese and fresh basil on top, and put the rest of the sauce in "
                        "a jar in the fridge, where it keeps for three or four days.", 0, 150},
       }},
      {"titles and units (en-us)",
       {
           {"en-us", "Dr. Morgan met Mr. Hale at St. Anne's hospital on Monday at 9 a.m., and they walked the 20 "
                     "feet of the old corridor to the room where the new scanner stands.", 300, 165},
           {"en-us", "The machine weighs 450 kg, draws about 3 kW and needs a room at least 4 m wide, e.g. the "
                     "old store on the ground floor, which Prof. Lind measured last week.", 250, 165},
           {"en-us", "Mrs. Okafor from the U.S. office said the delivery leaves at 6 p.m. on Friday, travels "
                     "120 miles by road and arrives the next morning, i.e. before the staff come in.", 300, 165},
           {"en-us", "Dr. Morgan wants the cables laid by Wed. night, the floor cleaned, and a 2 m gap left "
                     "around the machine, approx. the width of a bed.", 200, 165},
           {"en-us", "Mr. Hale agreed, wrote it all down on p. 12 of his notebook, and went back to the "
                     "fourth floor at 11 a.m. to tell the others.", 0, 165},
       }},
      {"harbour walk, 150 wpm (en+f2)",
       {
           {"en+f2", "The walk starts at the old lighthouse, follows the harbour wall past the fish market and "
                     "climbs the steps to the chapel on the hill, where the view reaches across the bay.", 300, 150},
           {"en+f2", "Halfway up there is a bench with a brass plate, put there by a sailor's family, and most "
                     "people stop to read it and catch their breath.", 250, 150},
           {"en+f2", "From the chapel the path turns inland through a field of sheep, crosses a stream on "
                     "flat stones and comes back to the town behind the bakery.", 300, 150},
           {"en+f2", "The whole round takes about an hour, a little longer after rain, when the stones by the "
                     "stream are slippery and the field turns to mud.", 0, 150},
       },
       150},
      {"release notes, 185 wpm (en-us)",
       {
           {"en-us", "This release makes the search box much faster on large folders, fixes the crash that some "
                     "people saw when they renamed a file twice, and adds a dark theme.", 300, 185},
           {"en-us", "The settings now open on the page you used last, the shortcuts can be changed one by one, "
                     "and the help pages have been rewritten from the start.", 250, 185},
           {"en-us", "If you sync with a phone, update the phone first, because the old version cannot read "
                     "the new lists and will ask you to sign in again.", 300, 185},
           {"en-us", "Thanks to everyone who sent reports and screenshots, and to the people who tested the "
                     "early builds during the holidays.", 0, 185},
       },
       185},
      {"video call, 185 wpm under hiss (en+m3)",
       {
           {"en+m3", "Before the call starts, check that the camera points at your face, that the wall behind "
                     "you is tidy and that the microphone is not muted.", 300, 185},
           {"en+m3", "Close the programs you do not need, because they slow the computer down and their "
                     "messages pop up on the screen while you share it with the others.", 250, 185},
           {"en+m3", "When it is your turn to speak, wait a moment for the last speaker to finish, look into "
                     "the camera rather than at the faces, and keep your answers short.", 300, 185},
           {"en+m3", "After the call, send a note of what was agreed to everyone who took part, and put the "
                     "next meeting in the calendar before you forget it.", 0, 185},
       },
       185, 50},
  };
}

// espeak-ng tells where each word begins; a word ends where the next one
// begins, or, when the voice stops for a pause (120 ms or more) before it,
// where its sound stops: a sentence's last word does not last through the
// pause after it.
double sound_end(const std::vector<float>& samples, const testing::SpokenWord& word) {
  std::size_t end = std::min(samples.size(), static_cast<std::size_t>(word.end_ms * 16));
  const std::size_t start = static_cast<std::size_t>(std::max(word.start_ms, 0.0) * 16);
  std::size_t at = end;
  while (at > start && std::abs(samples[at - 1]) < 0.01f) --at;
  if (end - at >= 120 * 16) end = at;
  return static_cast<double>(end) / 16.0;
}

struct Offsets {
  std::vector<double> start, end;
  void add(const Offsets& o) {
    start.insert(start.end(), o.start.begin(), o.start.end());
    end.insert(end.end(), o.end.begin(), o.end.end());
  }
};

double share_within(const std::vector<double>& v, double ms) {
  if (v.empty()) return 0;
  return static_cast<double>(std::count_if(v.begin(), v.end(), [&](double d) { return std::abs(d) <= ms; })) /
         static_cast<double>(v.size());
}

double worst(const std::vector<double>& v) {
  double w = 0;
  for (double d : v) w = std::max(w, std::abs(d));
  return w;
}

void print_figures(const char* name, const Offsets& o) {
  std::printf("%-34s %3zu words  starts within 0.3 s %5.1f %%, worst %4.0f ms;  ends within 0.3 s %5.1f %%, worst "
              "%4.0f ms\n",
              name, o.start.size(), share_within(o.start, 300) * 100, worst(o.start), share_within(o.end, 300) * 100,
              worst(o.end));
}

int probe(int argc, char** argv) {
  bool all = false, lines = false, next_word_ends = false;
  Decoding decoding;
  double hiss_db = 0;
  int wpm = 175;
  std::vector<std::size_t> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--all") {
      all = true;
    } else if (a == "--hiss" && i + 1 < argc) {
      hiss_db = std::atof(argv[++i]);
    } else if (a == "--next-word-ends") {
      next_word_ends = true;
    } else if (a == "--greedy") {
      decoding = Decoding{1, 1};
    } else if (a == "--lines") {
      lines = true;
    } else if (a == "--wpm" && i + 1 < argc) {
      wpm = std::atoi(argv[++i]);
    } else {
      chosen.push_back(static_cast<std::size_t>(std::atoi(argv[i])));
    }
  }
  auto model = testing::default_model();
  if (!model) {
    std::fprintf(stderr, "the default model: %s\n", model.error().to_string().c_str());
    return 1;
  }
  const std::vector<ProbeRun> list = runs();
  Offsets total, total_anchored, total_misheard;
  std::vector<std::string> summary;
  for (std::size_t r = 0; r < list.size(); ++r) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), r + 1) == chosen.end()) continue;
    std::vector<SpokenLine> said = list[r].lines;
    if (!lines) {
      SpokenLine paragraph{said.front().voice, {}, 0, list[r].paragraph_wpm > 0 ? list[r].paragraph_wpm : wpm};
      for (const SpokenLine& l : said) paragraph.text += (paragraph.text.empty() ? "" : " ") + l.text;
      said = {paragraph};
    }
    auto spoken = testing::speak(said, 800);
    if (!spoken) {
      std::fprintf(stderr, "speaking: %s\n", spoken.error().to_string().c_str());
      return 1;
    }
    const std::vector<float> clean = spoken->samples;
    const double hiss_below = hiss_db > 0 ? hiss_db : list[r].hiss_db;
    if (hiss_below > 0) {
      std::mt19937 rng(7);
      std::normal_distribution<float> hiss(0.0f, static_cast<float>(std::pow(10.0, -hiss_below / 20)));
      for (float& v : spoken->samples) v += hiss(rng);
    }
    TranscribeOptions options;
    options.language = "en";
    auto heard = run_whisper(*model, spoken->samples, options, {}, decoding);
    if (!heard) {
      std::fprintf(stderr, "transcribing: %s\n", heard.error().to_string().c_str());
      return 1;
    }
    const double seconds = static_cast<double>(spoken->samples.size()) / 16000.0;
    const std::string hiss_note =
        hiss_below > 0 ? ", hiss " + std::to_string(static_cast<int>(-hiss_below)) + " dBFS" : std::string();
    std::printf("== run %zu: %s%s%s, %.1f s, word error rate %.1f %%\n", r + 1, list[r].name,
                lines ? " sentence by sentence" : "", hiss_note.c_str(), seconds,
                testing::word_error_rate(spoken->text, joined(heard->words)) * 100);
    if (all) std::printf("said:  %s\nheard: %s\n", spoken->text.c_str(), joined(heard->words).c_str());
    Offsets o, anchored, misheard;
    const auto pairs = aligned(spoken->words, heard->words);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const auto [s, h, same] = pairs[k];
      // A word heard as said whose said neighbour is heard as said too, and
      // next to it in what was heard.
      auto beside = [&](std::size_t other) {
        return other < pairs.size() && pairs[other].same &&
               (pairs[other].said == s + 1 || pairs[other].said + 1 == s) &&
               (pairs[other].heard == h + 1 || pairs[other].heard + 1 == h);
      };
      const bool anchor = beside(k - 1) || beside(k + 1);
      testing::SpokenWord said = spoken->words[s];
      if (!next_word_ends) said.end_ms = sound_end(clean, said);
      const Word& w = heard->words[h];
      if (testing::words_of(w.text).size() != 1) continue;
      const double ds = w.start_ms - said.start_ms, de = w.end_ms - said.end_ms;
      // A misheard word's time is not the time of any word said: it is
      // counted apart.
      Offsets& into = same ? o : misheard;
      into.start.push_back(ds);
      into.end.push_back(de);
      if (same && anchor) {
        anchored.start.push_back(ds);
        anchored.end.push_back(de);
      }
      const bool far = std::abs(ds) > 300 || std::abs(de) > 300;
      if (all || (same && far)) {
        std::printf("  %-12s said %7.0f-%7.0f  heard %-12s %7.0f-%7.0f  (%+5.0f %+5.0f)%s\n", said.text.c_str(),
                    said.start_ms, said.end_ms, w.text.c_str(), w.start_ms, w.end_ms, ds, de,
                    !same ? "  (misheard)" : !far ? "" : anchor ? "  <" : "  < (no neighbour heard as said)");
      }
    }
    print_figures(list[r].name, o);
    print_figures("  beside a word heard as said", anchored);
    print_figures("  misheard (not judged)", misheard);
    std::fflush(stdout);
    total.add(o);
    total_anchored.add(anchored);
    total_misheard.add(misheard);
  }
  print_figures("all runs", total);
  print_figures("  beside a word heard as said", total_anchored);
  print_figures("  misheard (not judged)", total_misheard);
  return 0;
}

}  // namespace
}  // namespace palvoro::transcribe

int main(int argc, char** argv) { return palvoro::transcribe::probe(argc, argv); }
