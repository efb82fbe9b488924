#pragma once
// What the main thread's work costs, for benchmarks: with VESK_BENCH_MAIN_LOOP=1
// each main-loop iteration that delivered a page message or a background job's
// hand-back, and any other that kept the thread busy for 4 ms or more, is written
// to standard error with the time the thread spent in it. Off by default; off,
// a note costs one test of a pointer.
namespace platform::gtk::MainLoopProbe {

// Attaches the probe to the main context when the environment asks for it.
void startIfAsked();

// Marks the iteration that is running as one that did `what` (a literal).
void note(const char* what);

} // namespace platform::gtk::MainLoopProbe
