#pragma once
// The OpenMP thread teams of the libraries we call (the text recogniser's,
// the speech engine's): they wait for work asleep, never spinning, and
// start no more threads than the cores this process may use, whatever the
// person's environment asks. An OpenMP team left to its defaults spins for
// milliseconds after every parallel step, on every core of the machine;
// for a recogniser that takes many small steps that is most of its work.
//
// The OpenMP library (libgomp) reads how its threads wait and how many it
// may start from the environment once, as it is loaded, and has no call
// that changes how they wait afterwards. So it is loaded here, with those
// settings, before any library that uses it: a program that calls this
// loads those libraries later (cmake/PalvoroLazyLibraries.cmake).

namespace palvoro::thread_teams {

enum class Settled {
  Now,            // loaded here, as it must be
  AlreadyLoaded,  // loaded before: its teams keep the settings it read then
  NoLibrary,      // not installed: then nothing uses it
};

// Loads the OpenMP library with its threads waiting asleep (OMP_WAIT_POLICY
// "PASSIVE", no GOMP_SPINCOUNT) and at most usable_cores() of them
// (OMP_THREAD_LIMIT, or the environment's own limit where that is lower),
// then puts the environment back as it was, so that the programs this one
// starts get the person's. Call it first thing in main, while the process
// has its one thread (nothing else may read the environment meanwhile).
Settled settle();

// While it lives, the OpenMP teams the calling thread starts are of that
// thread alone: a library's parallel steps run where they are called, and
// other threads' teams stay as wide as settled. For work that is already
// one job among others (a recogniser reading a line at a time), where a
// team costs more in its hand-offs than it gains. Nothing happens where the
// OpenMP library is not loaded (then no library here starts a team).
class OneThreadHere {
 public:
  OneThreadHere();
  ~OneThreadHere();
  OneThreadHere(const OneThreadHere&) = delete;
  OneThreadHere& operator=(const OneThreadHere&) = delete;

 private:
  void (*set_levels_)(int) = nullptr;
  int levels_before_ = 0;
};

}  // namespace palvoro::thread_teams
