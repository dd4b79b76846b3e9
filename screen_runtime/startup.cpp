#include <unistd.h>

#include <cstring>

#include "errors.h"
#include "frame_builder.h"
#include "keyboard.h"
#include "numbers.h"
#include "pages.h"
#include "platform/platform.h"
#include "process_end.h"
#include "runtime.h"
#include "shared_state.h"
#include "static_cells.h"
#include "string_store.h"
#include "window_requests.h"

namespace {
void enter_executable_directory() {
    char path[4096];
    uint32_t length = platform::GetModuleFileNameA(0, path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    char* slash = std::strrchr(path, '/');
    if (!slash) return;
    *(slash == path ? slash + 1 : slash) = '\0';
    if (chdir(path) != 0) return;  // stays in the directory it was started in
}
}  // namespace

void runtime_init(bool wait_for_second_change) {
    install_out_of_memory_handler();
    // Each area resets its own state.
    errors_init();
    static_cells_init();
    strings_init();
    pages_init();
    keyboard_init();
    random_init();
    window_requests_init();
    frame_builder_init();
    // The start's own: the shutdown's flags and the window's close.
    stop_program.store(0, std::memory_order_relaxed);
    close_program.store(0, std::memory_order_relaxed);
    shutdown_ack.store(0);
    window_closed.store(false);
    enter_executable_directory();
    clock_init(wait_for_second_change);
}

namespace {
void program_thread(void*) { program_thread_entry(); }

void event_timer_thread(void*) {
    while (!stop_program.load(std::memory_order_relaxed)) platform::Sleep(10);
    shutdown_ack.fetch_or(event_timer_ended);
}

void headless_main_loop_thread(void*) { run_headless_main_loop(); }
void main_loop_thread(void*) { run_main_loop(); }

// A thread that cannot start found no memory for its stack: out of memory.
platform::ThreadHandle start_thread(void (*body)(void*)) {
    const platform::ThreadHandle thread = platform::_beginthread(body, 0, nullptr);
    if (thread == static_cast<platform::ThreadHandle>(-1)) end_with_critical_error(error_code::allocation_failed);
    return thread;
}
}  // namespace

void start_program_thread() {
    platform::ThreadHandle program = start_thread(program_thread);
    platform::SetThreadPriority(program, 0);
}

void start_event_timer_thread() { start_thread(event_timer_thread); }

void start_program_and_timer_threads() {
    start_program_thread();
    start_event_timer_thread();
}

void start_headless_main_loop_thread() { start_thread(headless_main_loop_thread); }
void start_main_loop_thread() {
    // From here on a screen-mode change must wait for the frame builder: it
    // may read the display page from its very first pass.
    display_started.store(true);
    start_thread(main_loop_thread);
}

void check_for_shutdown(bool closed) {
    if (closed || close_program.load(std::memory_order_relaxed)) shut_down_process();
}

void run_headless_main_loop() {
    for (;;) {
        platform::Sleep(15);
        platform::Sleep(1);
        check_for_shutdown(window_closed.load());
    }
}

void run_main_loop() {
    for (bool build = false;; build = !build) {
        platform::Sleep(15);
        check_for_shutdown(window_closed.load());
        if (build) frame_builder_pass();
        platform::Sleep(1);
    }
}
