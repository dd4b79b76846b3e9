// What the runtime's threads share, in one place.
//
// The four threads:
// - window thread: the process's first thread. runtime_main (entry.cpp)
//   prepares the runtime and starts the other three, then runs the window
//   (display.cpp): freeglut's event loop, the keys (keyboard.cpp's
//   handlers), the side connection (x11_keys.cpp). Owns every GLUT and
//   OpenGL call, the window's size and its texture.
// - program thread: program_thread_entry runs the routine and every
//   operation it calls, the error boxes included. Owns the write and read
//   pages, the strings, the static cells and the random state; writes the
//   display page's pixel and cell bytes with no lock.
// - event-timer thread (startup.cpp): waits for the stop and acknowledges it.
// - main-loop thread (startup.cpp): sleeps 15 ms and 1 ms, checks for the
//   end and, every second pass, builds a frame (frame_builder.cpp). Owns the
//   page copies; hands frames to the window thread through the slots.
//
// The state that more than one file's thread touches. Order: "seq" is the
// default, sequentially consistent one (plain loads, stores, assignments).
//
// flag                    written by (thread: file)         read by (thread: file)            order
// event_pending           program: errors.cpp               program: the routine's checks,    set release, taken
//                         window: keyboard.cpp (pause)        errors.cpp                        acquire (both by
//                         main loop: process_end.cpp (stop)                                     exchange); the
//                                                                                               routine's test relaxed
//     a statement's event check has work; it announces the four below
// pending_error           program: errors.cpp               program: every operation, the     relaxed
//                                                             routine (error_pending)
//     the error waiting for its report, 0 for none
// suspend_program         window: keyboard.cpp              program: errors.cpp               relaxed
//     the pause: Pause sets bit 0, the next key clears it
// stop_program            main loop: process_end.cpp        program: errors.cpp,              relaxed
//                                                             closing_prompt.cpp,
//                                                             process_end.cpp
//                                                           event timer: startup.cpp
//     the process is ending: every thread that checks it halts
// close_program           program: errors.cpp,              main loop: startup.cpp            relaxed
//                           closing_prompt.cpp
//                         window: keyboard.cpp
//     an orderly end is asked for (No to an error, the closing prompt, a close key)
// shutdown_ack            program: process_end.cpp          main loop: process_end.cpp        seq (fetch_or)
//                         event timer: startup.cpp
//     which threads have answered the stop, one bit each
// shutdown_ack_limit_ms   tests                             main loop: process_end.cpp        seq
//     how long the stop waits for its answers
// window_closed           window: display.cpp, also in the  main loop: startup.cpp            seq
//                           X error handler on any thread
//     the window has been closed or destroyed: the process ends
// window_exists           window: display.cpp               programs that wait for the        seq
//                                                             window (probes, benches)
//     the window stands
// framebuffer_objects_    window: display.cpp               nobody yet                        seq
//   supported
//     images can be render targets
// display_page            program: pages.cpp, under the     main loop: frame_builder.cpp      seq
//                           display lock once the builder   program: closing_prompt.cpp
//                           runs
//     the page the frames show
// display_lock            program: pages.cpp (request,      program: pages.cpp (the grant)    request relaxed,
//                           release)                        main loop: frame_builder.cpp      release release,
//                         main loop: frame_builder.cpp,       (the request)                   grant seq, waited
//                           process_end.cpp (grant)                                           for with acquire
//     hands the display page over for a mode change
// display_started         start-up: startup.cpp, before     program: pages.cpp                seq at start-up,
//                           the builder's thread exists                                       relaxed in a pass
//                         main loop: frame_builder.cpp                                        and in the reads
//     a mode change must wait for the frame builder
// automatic_display       program: closing_prompt.cpp       program: pages.cpp                relaxed
//     the builder shows the page by itself
// full_frame_requested    program: pages.cpp                main loop: frame_builder.cpp      seq
//                         main loop: frame_builder.cpp
//     the next frame is built whole (the builder takes it, and puts it back when no slot is free)
// runtime_command_line    start-up: entry.cpp, before the   program: chain_hand_over.cpp      ordered by the
//                           threads start                     (drops the chain suffix)        thread's start
//     the command line, arguments joined by blanks
//
// Not here, because each stays within its own area: the key queue
// (keyboard.cpp), the frame slots (frame_builder.cpp), the window's life
// (window_life.h, the display side's), the clock base (numbers.cpp), the
// critical box's owner (errors.cpp) and the message boxes' state (platform).
// runtime_init and each area's init reset what they own before any thread
// starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/platform.h"

struct ScreenImage;

// The flags the routine's statement forms test or the error boxes answer.
// event_pending announces the others: it is set with release after them,
// and check_statement_events takes it with acquire before it reads them.
// Every update of it after start-up is a read-modify-write, so a check that
// sees the newest value sees what every setter before it wrote, not only
// the last one.
extern "C" {
extern std::atomic<int32_t> event_pending;
extern std::atomic<int32_t> pending_error;
extern std::atomic<uint8_t> suspend_program;
extern std::atomic<uint8_t> stop_program;
extern std::atomic<uint8_t> close_program;
}  // extern "C"

// An error waits for its report: the operations that say so do nothing meanwhile.
inline bool error_pending() { return pending_error.load(std::memory_order_relaxed) != 0; }

// The shutdown's acknowledgements: one bit for each thread it waits for.
extern std::atomic<uint32_t> shutdown_ack;
constexpr uint32_t program_thread_halted = 1;
constexpr uint32_t event_timer_ended = 2;
constexpr uint32_t every_thread_acknowledged = program_thread_halted | event_timer_ended;

// How long the shutdown waits for the program and event-timer threads to
// acknowledge the stop. A running program thread reaches an event check
// (or the 100 ms poll of the closing prompt) far sooner; one that has not
// answered by then is blocked (a modal dialog) and counts as halted.
// Tests lengthen it to show that a running program does answer.
extern std::atomic<uint32_t> shutdown_ack_limit_ms;

// The window thread's, read in the core, which runs with no window: once its
// window has been closed or destroyed (the main loop).
extern std::atomic<bool> window_closed;
// The runtime itself does not read it: it is for programs that wait for
// the window (probes, benches).
extern std::atomic<bool> window_exists;
// Whether images can be render targets (GL_EXT_framebuffer_object), as
// the window's start-up finds it. No operation here draws into an image yet,
// so nothing reads it; it is the answer such an operation would ask for.
extern std::atomic<bool> framebuffer_objects_supported;

// The page the frame builder shows, read from its own thread.
extern std::atomic<ScreenImage*> display_page;

// The display lock: how a screen-mode change gets the display page away
// from the frame builder before it replaces the page (or its buffer).
enum class DisplayLockState : int32_t { free = 0, requested = 1, granted = 2 };

class DisplayLock {
public:
    // Program thread: asks for the page and waits until the builder lets go.
    void request_and_wait() {
        request();
        wait_for_grant();
    }
    // The two halves, for a caller that runs the builder's passes itself.
    void request() { state_.store(DisplayLockState::requested, std::memory_order_relaxed); }
    void wait_for_grant() {
        // Acquire: the builder's reads of the old page come before its grant.
        while (state_.load(std::memory_order_acquire) != DisplayLockState::granted) platform::Sleep(0);
    }
    // Frame builder, and the shutdown: grants a pending request. Returns the
    // state it leaves; the builder reads the page only when that is free.
    DisplayLockState grant_if_requested() {
        DisplayLockState seen = state_.load();
        if (seen != DisplayLockState::requested) return seen;
        // A failed exchange leaves in `seen` what stood there instead.
        return state_.compare_exchange_strong(seen, DisplayLockState::granted) ? DisplayLockState::granted : seen;
    }
    // Program thread: the new page is in place.
    void release() { state_.store(DisplayLockState::free, std::memory_order_release); }
    DisplayLockState state() const { return state_.load(); }

private:
    std::atomic<DisplayLockState> state_{DisplayLockState::free};
};
extern DisplayLock display_lock;

// With it clear set_screen_mode never waits for the frame builder. The
// store that counts is start_main_loop_thread's: made before the builder's
// thread exists, so no mode change can race the builder's first pass. Each
// pass stores it as well, for callers that run the passes themselves (tests,
// benchmarks); on the real path it is set long before.
extern std::atomic<bool> display_started;
extern std::atomic<bool> automatic_display;
// Set by set_screen_mode: the next frame is built whole.
extern std::atomic<bool> full_frame_requested;

// The command line as the runtime keeps it (arguments joined by blanks).
extern std::string runtime_command_line;
