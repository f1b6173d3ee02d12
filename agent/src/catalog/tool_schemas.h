#pragma once
// The descriptions and input-schema builders of every tool, referred to by
// the catalog table. Only for the catalog's own .cpp files.

#include <string_view>

#include "base/src/json/json.h"

namespace palvoro::catalog::tool {

#define PV_AGENT_TOOL(id)                       \
  extern const std::string_view id##_description; \
  json::Value id##_schema()
// Tools without arguments, whose schema is `catalog::empty_schema`, and redo,
// which shares undo's builder.
#define PV_AGENT_TOOL_TEXT(id) extern const std::string_view id##_description

// Projects, settings, recording and feedback.
PV_AGENT_TOOL_TEXT(status);
PV_AGENT_TOOL(list_projects);
PV_AGENT_TOOL(open_project);
PV_AGENT_TOOL(delete_project);
PV_AGENT_TOOL_TEXT(list_targets);
PV_AGENT_TOOL_TEXT(get_settings);
PV_AGENT_TOOL(set_settings);
PV_AGENT_TOOL(record_start);
PV_AGENT_TOOL(record_stop);
PV_AGENT_TOOL_TEXT(record_pause);
PV_AGENT_TOOL_TEXT(record_resume);
PV_AGENT_TOOL_TEXT(record_restart);
PV_AGENT_TOOL(record_marker);
PV_AGENT_TOOL(wait);
PV_AGENT_TOOL(send_feedback);

// Looking, driving and asking the person.
PV_AGENT_TOOL(find);
PV_AGENT_TOOL(look);
PV_AGENT_TOOL(wait_until);
PV_AGENT_TOOL(click);
PV_AGENT_TOOL(type);
PV_AGENT_TOOL(key);
PV_AGENT_TOOL(scroll);
PV_AGENT_TOOL(drag);
PV_AGENT_TOOL(move_pointer);
PV_AGENT_TOOL(cue);
PV_AGENT_TOOL(ask_for_camera);
PV_AGENT_TOOL(ask_for_voiceover);

// Editing, library and jobs.
PV_AGENT_TOOL(save_project);
PV_AGENT_TOOL(rename_project);
PV_AGENT_TOOL(get_timeline);
PV_AGENT_TOOL(get_transcript);
PV_AGENT_TOOL(get_items);
PV_AGENT_TOOL_TEXT(get_look);
PV_AGENT_TOOL(edit);
PV_AGENT_TOOL(set_items);
PV_AGENT_TOOL(undo);  // also redo's
PV_AGENT_TOOL_TEXT(redo);
PV_AGENT_TOOL(list_actions);
PV_AGENT_TOOL(select);
PV_AGENT_TOOL(run_action);
PV_AGENT_TOOL(list_library);
PV_AGENT_TOOL(manage_presets);
PV_AGENT_TOOL(manage_slide_templates);
PV_AGENT_TOOL(set_narrator);
PV_AGENT_TOOL(speak);
PV_AGENT_TOOL(transcribe);
PV_AGENT_TOOL(seek);
PV_AGENT_TOOL(preview_frames);
PV_AGENT_TOOL_TEXT(check);
PV_AGENT_TOOL(export);
PV_AGENT_TOOL(job_status);
PV_AGENT_TOOL(cancel_job);

#undef PV_AGENT_TOOL
#undef PV_AGENT_TOOL_TEXT

}  // namespace palvoro::catalog::tool
