#pragma once
namespace runtime {
// Runs, once per process, the static initialisers of the GUI code that the build moved out of
// the module's load-time init array. The first GUI session calls it on the GUI thread.
void run_deferred_static_init();
}  // namespace runtime
