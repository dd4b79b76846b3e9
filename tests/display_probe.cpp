// A program for the runtime's window, run under Xvfb by test_display_x11:
// the first word of its command line picks what it does; it reports on
// standard output, one line per event.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "display.h"
#include "display_test_pages.h"
#include "keyboard.h"
#include "numbers.h"
#include "pages.h"
#include "platform/platform.h"
#include "runtime.h"
#include "screen_runtime.h"
#include "turning_wall_clock.h"
#include "window_requests.h"
// Last: the X headers define macros (None, Bool, Status) the others may use.
#include <X11/Xlib.h>

namespace {
void say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::putchar('\n');
    std::fflush(stdout);
}

void event_check(int line) {
    if (event_pending.load(std::memory_order_relaxed)) check_statement_events(line, 0, nullptr);
}

void wait_for_window() {
    while (!window_exists.load()) platform::Sleep(5);
    say("window %lu", platform::dialog_owner());
}

[[noreturn]] void idle() {
    for (;;) {
        platform::Sleep(5);
        event_check(1);
    }
}

// The hand-over a screen-mode change makes with the frame builder.
void show_page(ScreenImage* page) {
    while (!display_started.load()) platform::Sleep(1);
    display_lock.request_and_wait();
    full_frame_requested.store(true);
    write_page = read_page = page;
    display_page.store(page);
    display_lock.release();
}

// A draw made while the window is being mapped may never reach the screen,
// with no expose after it. Here the first draws after each mapping are lost
// on purpose (window thread), the mapping's own among them: only later draws
// can show the page. The window's first mapping may come before the watch
// on its mappings starts, so the first draws of all are lost too.
constexpr int draws_lost_per_mapping = 5;
int draws_to_lose = draws_lost_per_mapping;
Display* mapping_watch = nullptr;

bool lose_draws_after_mapping() {
    const Window window = platform::dialog_owner();
    if (!mapping_watch && (mapping_watch = XOpenDisplay(platform::x_display_name())))
        XSelectInput(mapping_watch, window, StructureNotifyMask);
    if (mapping_watch) {
        // A round trip: every mapping the server made before this draw is queued.
        XSync(mapping_watch, False);
        while (XPending(mapping_watch) > 0) {
            XEvent event;
            XNextEvent(mapping_watch, &event);
            if (event.type == MapNotify) draws_to_lose = draws_lost_per_mapping;
        }
    }
    if (draws_to_lose == 0) return false;
    --draws_to_lose;
    return true;
}

int queued_keys() { return static_cast<int>((key_queue.tail.load() - key_queue.head.load()) & 15); }

void report_fullscreen_changes(FullscreenMode& reported) {
    FullscreenMode now = fullscreen_mode_in_force();
    if (now == reported) return;
    reported = now;
    say("fullscreen %d %d", now.mode, now.smooth ? 1 : 0);
}

// Polls keys in the form of the benchmark's own key wait.
[[noreturn]] void key_loop(bool report) {
    FullscreenMode reported;
    for (int line = 10;; line = 10) {
        uint32_t mark = temp_string_count();
        TextString* key = poll_key();
        if (report && key->length > 0) {
            std::string text = "key";
            char hex[4];
            for (int i = 0; i < key->length; ++i) {
                std::snprintf(hex, sizeof hex, " %02x", key->data[i]);
                text += hex;
            }
            say("%s", text.c_str());
        }
        release_temp_strings(mark, 0);
        if (report) report_fullscreen_changes(reported);
        event_check(line);
    }
}
}  // namespace

void benchmark_main(int32_t) {
    std::istringstream words(runtime_command_line);
    std::string scenario, option;
    words >> scenario;
    // A number after the scenario is a full-screen mode to ask for.
    if ((words >> option) && std::isdigit(static_cast<unsigned char>(option[0])))
        set_fullscreen_mode(std::atoi(option.c_str()), 0);

    if (scenario == "clock") {
        // The time of day to the millisecond as the program's first act.
        const double seconds = seconds_since_midnight(0.001, 1);
        say("clock %lld %lld %lld", std::llround(seconds * 1000), static_cast<long long>(milliseconds_since_start()),
            static_cast<long long>(turning_wall_clock::turned_at));
        wait_for_window();
        say("ready");
        idle();
    }
    if (scenario == "text") {
        fill_probe_text_page(*write_page);
        wait_for_window();
        say("ready");
        idle();
    }
    if (scenario == "text_mapped_draws_lost") {
        set_test_draw_lost(lose_draws_after_mapping);
        fill_probe_text_page(*write_page);
        wait_for_window();
        say("ready");
        idle();
    }
    if (scenario == "mode12") {
        ScreenImage* page = new_screen_page(12, 16);
        fill_probe_mode12_page(*page);
        show_page(page);
        wait_for_window();
        say("ready");
        idle();
    }
    if (scenario == "title") {
        set_window_title(text_from_literal("Early title"));
        say("early %d", window_exists.load() ? 0 : 1);
        wait_for_window();
        // The test's key says it has read the early title.
        while (queued_keys() < 1) platform::Sleep(5);
        set_window_title(text_from_literal("Late title"));
        say("late");
        idle();
    }
    // A running program acknowledges a stop at its next event check: no
    // fallback for it here, so a missing acknowledgement shows as a hang.
    if (scenario == "keywait" || scenario == "busy" || scenario == "titles" || scenario == "prompt")
        shutdown_ack_limit_ms = 3'600'000;
    if (scenario == "keys" || scenario == "keywait") {
        wait_for_window();
        say("ready");
        key_loop(scenario == "keys");
    }
    if (scenario == "busy") {
        wait_for_window();
        say("ready");
        for (uint32_t n = 0;; ++n) {
            locate_cursor(1 + n % 24, 1 + n / 24 % 80, 0, 0, 0, 3);
            print_text(char_from_code(static_cast<int32_t>(33 + n % 90)), 0);
            release_temp_strings(0, 0);
            event_check(20);
        }
    }
    if (scenario == "blocked") {
        // As if inside a modal dialog: no event check ever again.
        wait_for_window();
        say("ready");
        for (;;) platform::Sleep(1000);
    }
    if (scenario == "dialog") {
        wait_for_window();
        say("ready");
        raise_error(5);
        event_check(30);
        idle();
    }
    if (scenario == "early_dialog") {
        // Before the window exists, as a hand-over's error is.
        raise_error(5);
        event_check(31);
        wait_for_window();
        say("ready");
        idle();
    }
    if (scenario == "out_of_memory") {
        wait_for_window();
        say("ready");
        raise_error(257);
    }
    if (scenario == "titles") {
        // The window thread makes an X request on the window at every pass.
        wait_for_window();
        say("ready");
        for (uint32_t n = 0;; ++n) {
            set_window_title(text_from_literal(n % 2 ? "Title" : "Other title"));
            platform::Sleep(1);
            event_check(40);
        }
    }
    if (scenario == "prompt") {
        ScreenImage* page = new_screen_page(12, 16);
        show_page(page);
        wait_for_window();
        say("ready");
        while (queued_keys() < 2) platform::Sleep(5);
        say("queued");
        // end_program turns the automatic display back on once its flush
        // of the queued keys is over.
        automatic_display.store(false);
        std::thread([] {
            while (!automatic_display.load()) platform::Sleep(1);
            say("flushed");
        }).detach();
        end_program();
    }
    say("unknown scenario '%s'", scenario.c_str());
    std::exit(2);
}

// The runtime's own start-up; for "clock" under a wall clock that turns
// 200 ms after the start first reads it, in UTC.
int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "clock") {
        setenv("TZ", "UTC0", 1);
        set_test_wall_clock(turning_wall_clock::turning_at_200_ms);
    }
    runtime_main(argc, argv);
}
