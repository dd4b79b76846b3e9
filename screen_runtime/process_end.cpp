#include "process_end.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "shared_state.h"

void shut_down_process() {
    stop_program.store(1, std::memory_order_relaxed);
    event_pending.exchange(1, std::memory_order_release);
    auto acknowledged = [] { return (shutdown_ack.load() & every_thread_acknowledged) == every_thread_acknowledged; };
    for (uint32_t waited = 0; !acknowledged() && waited < shutdown_ack_limit_ms; waited += 16) {
        // A screen-mode change waiting for the frame builder would never
        // reach its event check: let it finish.
        display_lock.grant_if_requested();
        platform::Sleep(16);
    }
    end_process();
}

void end_process() {
    std::fflush(nullptr);
    // No static destructors: the other threads may still be using what they
    // would destroy (the window thread inside freeglut, the frame builder
    // its page copies, the program thread inside a dialog). Exit handlers
    // registered with at_quick_exit still run.
    std::quick_exit(0);
}

void halt_program_thread() {
    shutdown_ack.fetch_or(program_thread_halted);
    while (!stop_program.load(std::memory_order_relaxed)) platform::Sleep(16);
    for (;;) platform::Sleep(16);
}
