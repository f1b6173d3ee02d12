#pragma once
// The block lanes' edits: a zoom, a loupe or a blur added over an output
// span, and an item's span moved or stretched. The span setters record
// their label at the session clock's time without sealing, so the calls of
// one drag merge into one undo step; a span that did not change records
// nothing.

#include <cstdint>

namespace palvoro {

struct EditorState;

namespace edits {

// A zoom over the output span: on the slide under its start in slide time,
// else over the recording in source time ("Add zoom"). 0 when the span is
// not finite, shorter than 1 ms, or shows nothing it could zoom.
std::uint64_t add_zoom_at(EditorState& s, double from_ms, double to_ms);
// The zoom's output span, kept on its own slide when it has one ("Move
// zoom" or "Resize zoom").
void set_zoom_span(EditorState& s, std::uint64_t id, double start_ms, double end_ms, bool resize);

// A note callout over the output span, where "Add callout" puts one at its
// start and at least 600 ms long ("Add callout"); 0 while a part is
// previewed or where no callout can go.
std::uint64_t add_callout(EditorState& s, double from_ms, double to_ms);
// The callout's output span, kept on its own slide when it has one ("Move
// callout" or "Callout length"); a change under 0.5 ms does nothing.
void set_callout_output_span(EditorState& s, std::uint64_t id, double start_ms, double end_ms, bool resize);

// A loupe or a blur over the output span, mapped to recording time ("Add
// loupe", "Add mask"); 0 when the span maps to no recording time.
std::uint64_t add_loupe(EditorState& s, double from_ms, double to_ms);
std::uint64_t add_mask(EditorState& s, double from_ms, double to_ms);
// Their span in recording time ("Move loupe", "Move mask"); a reversed or
// empty span changes nothing.
void move_loupe(EditorState& s, std::uint64_t id, double source_start_ms, double source_end_ms);
void move_mask(EditorState& s, std::uint64_t id, double source_start_ms, double source_end_ms);

}  // namespace edits
}  // namespace palvoro
