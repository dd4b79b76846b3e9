// Start-up, the runtime's threads and the main loop.
#pragma once

#include <cstdint>

// What a start sets, in one list: each area's own state (errors, static
// cells, string store, text screen and palettes, key queue and pause,
// random numbers, window requests, frame slots), then the shutdown's flags,
// the executable's directory as current directory and the clock base
// (waiting for the wall-clock second to change when asked).
void runtime_init(bool wait_for_second_change = true);

// The program thread's body: the routine.
void program_thread_entry();

// Starts the program thread, then the event-timer thread.
void start_program_and_timer_threads();
void start_program_thread();
void start_event_timer_thread();
// A main-loop thread with no display side (tests: the shutdown path).
void start_headless_main_loop_thread();
// The main-loop thread with its frame builder (the display side's).
void start_main_loop_thread();

// The main-loop thread's check: when close_program is set (or the window
// is gone), stops the other threads and ends the process with exit code 0.
void check_for_shutdown(bool window_closed);

// A main loop with no display side: sleeps 15 ms and 1 ms and checks for
// shutdown, for ever. Used by tests and the trace.
[[noreturn]] void run_headless_main_loop();
// The same cycle, building a frame on every second pass.
[[noreturn]] void run_main_loop();

// Full start-up with the window (entry.cpp); never returns.
[[noreturn]] int runtime_main(int argc, char** argv);
