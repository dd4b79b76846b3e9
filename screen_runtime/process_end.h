// The process's end: the stop, its acknowledgements and the exit. Beneath
// errors and strings, which end the process through it; it calls nothing
// above it.
#pragma once

// Main-loop thread: sets stop_program, waits until the program and
// event-timer threads have acknowledged it (shutdown_ack_limit_ms at most),
// then ends the process.
[[noreturn]] void shut_down_process();

// Ends the process with exit code 0 after flushing, with no static
// destructors: every orderly end and every critical error comes here.
[[noreturn]] void end_process();

// Program thread: acknowledges the stop, waits for it and parks for good.
[[noreturn]] void halt_program_thread();
