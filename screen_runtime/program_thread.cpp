// The program thread's entry.
#include "runtime.h"
#include "screen_runtime.h"

void program_thread_entry() { benchmark_main(0); }
