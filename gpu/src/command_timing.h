#pragma once
// Where a device's processor time goes, command by command: a measuring
// mode for benchmarks. While it is on, every draw, clear, copy, texture
// upload and readback of every device of the process first waits for the
// work before it, runs, and waits for itself; its processor time (the
// calling thread's and that of the driver's drawing threads, which shade
// on the processor with a software driver) is added under its name. The
// waits serialise the work, so the mode is slow and its figures are each
// command's cost alone, not the export's time.

#include <cstdint>
#include <map>
#include <string>

namespace palvoro::gpu {

struct CommandCost {
  std::uint64_t count = 0;
  double cpu_seconds = 0;
  // Pixels covered: the target's area cut to the scissor for draws and
  // clears, the texels moved for copies, uploads and readbacks (none for
  // the wait for a readback).
  double pixels = 0;
};

void set_command_timing(bool on);
bool command_timing();
// By name: "<pass> → <target> · <program>" for a draw, "clear <pass> →
// <target>", "upload <texture>", "copy <source> → <target>", "readback
// <texture>", and "map <buffer>" for the wait for a readback and its copy
// out.
std::map<std::string, CommandCost> command_costs();
void reset_command_costs();

}  // namespace palvoro::gpu
