// The watch's wrappers of the calls it counts and lets observers see; each
// also goes to the call recorder.
#include <atomic>
#include <type_traits>

#include "benchmark_call_recorder.h"
#include "pages.h"
#include "benchmark_watch.h"

namespace watch {

// Tallies the wrappers below keep, one field per kind of watched call. Each wrapper bumps its
// field before any hook runs, so a hook already sees its own call counted. The trace's on_clear
// relies on this: it marks workload boundaries when counters.clears is 2, 3, 4 or 20005.
Counters counters;
// When set, every event check ends by storing 1 in event_pending again, so whatever the real check
// cleared is pending once more for the next one.
bool keep_event_pending = false;
// Observer hooks. Each is empty unless a test assigns it, and a wrapper calls its hook only when
// it is set. The before_ hooks run ahead of the real call. The fill hooks run twice: with true
// before the real fill and with false after it.
std::function<void()> before_clear;
std::function<void()> before_time_read;
std::function<void()> before_poll;
std::function<void(TextString*, int32_t)> on_print;
std::function<void(float, float, float, float, uint32_t)> on_box;
std::function<void(int32_t)> on_character;
std::function<void(float, float, const TextString*, bool)> on_pattern_fill;
std::function<void(float, float, uint32_t, bool)> on_flood;
std::function<void(double, double, double, int32_t)> on_circle;
std::function<void(int32_t)> on_event_check;
std::function<void()> on_end;

// Folds the bytes of write_page's pixels in order into a 64-bit value, xor then multiply for each
// byte. The trace prints it at each clear and at the end, so two runs can be compared page by page
// without dumping pixels.
uint64_t page_hash() {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (uint8_t byte : write_page->pixels) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace watch

using namespace watch;

extern "C" {

// Each is declared with the wrapped function's own type. Under the linker's symbol wrapping these
// names reach the original definitions, while the routine's calls to the plain names land in the
// __wrap_ functions below.
decltype(clear_screen) __real_clear_screen;
decltype(next_random) __real_next_random;
decltype(seconds_since_midnight) __real_seconds_since_midnight;
decltype(poll_key) __real_poll_key;
decltype(print_text) __real_print_text;
[[noreturn]] decltype(end_program) __real_end_program;
decltype(draw_line) __real_draw_line;
decltype(pattern_fill) __real_pattern_fill;
decltype(flood_fill) __real_flood_fill;
decltype(draw_circle) __real_draw_circle;
decltype(char_from_code) __real_char_from_code;
decltype(check_statement_events) __real_check_statement_events;

// The hook runs before the real clear, while the page still holds what the drawing before it left;
// that page is what the trace hashes. The inner block ends Inner before edge_after, so edge_after
// runs outside it, as edge_before did.
void __wrap_clear_screen(int32_t method, uint32_t colour, int32_t passed) {
    ++counters.clears;
    edge_before();
    if (recorded_here()) note("clear_screen", {integer(method), integer(colour), integer(passed)});
    if (watch::before_clear) watch::before_clear();
    {
        Inner inner;
        __real_clear_screen(method, colour, passed);
    }
    edge_after();
}

// Counts generator steps for the trace's clear lines. Unlike the clear, time, poll and drawing
// wrappers, it makes no edge_before or edge_after calls.
float __wrap_next_random(float argument, int32_t passed) {
    // The routine always draws with no argument: a step unless an error is pending.
    if (pending_error.load(std::memory_order_relaxed) == 0) ++counters.random_steps;
    if (recorded_here()) note("next_random", {number(argument), integer(passed)});
    Inner inner;
    return __real_next_random(argument, passed);
}

// The hook runs before the real read. At the second read the trace sets the test clock to 123400
// ms, so this very read already returns the time the trace chose.
double __wrap_seconds_since_midnight(double accuracy, int32_t passed) {
    ++counters.time_reads;
    edge_before();
    if (recorded_here()) note("seconds_since_midnight", {number(accuracy), integer(passed)});
    if (watch::before_time_read) watch::before_time_read();
    double result;
    {
        Inner inner;
        result = __real_seconds_since_midnight(accuracy, passed);
    }
    edge_after();
    return result;
}

// The hook runs before the real poll. Once the result has been printed, the trace's before_poll
// pushes 'b' into the key queue, so this same poll can already find it.
TextString* __wrap_poll_key() {
    ++counters.polls;
    edge_before();
    if (recorded_here()) note("poll_key", {});
    if (watch::before_poll) watch::before_poll();
    TextString* result;
    {
        Inner inner;
        result = __real_poll_key();
    }
    edge_after();
    return result;
}

// Keeps no count and makes no edge calls. The trace's on_print collects the text before it is
// printed, from the second time read on.
void __wrap_print_text(TextString* t, int32_t newline) {
    if (recorded_here()) note("print_text", {text(t), integer(newline)});
    if (watch::on_print) watch::on_print(t, newline);
    Inner inner;
    __real_print_text(t, newline);
}

// The real end_program is declared noreturn, so on_end is the last thing the wrapper does before
// it. The trace sets end_reached there, and its main loop then starts answering the closing
// prompt.
void __wrap_end_program() {
    if (recorded_here()) note("end_program", {});
    if (watch::on_end) watch::on_end();
    Inner inner;
    __real_end_program();
}

// Every draw_line counts as a box, whatever its style. on_box receives only the two points and the
// colour, not the style or the pattern.
void __wrap_draw_line(float x1, float y1, float x2, float y2, uint32_t colour, int32_t style, int32_t pattern,
                      int32_t passed) {
    ++counters.boxes;
    edge_before();
    if (recorded_here())
        note("draw_line", {number(x1), number(y1), number(x2), number(y2), integer(colour), integer(style),
                           integer(pattern), integer(passed)});
    if (watch::on_box) watch::on_box(x1, y1, x2, y2, colour);
    {
        Inner inner;
        __real_draw_line(x1, y1, x2, y2, colour, style, pattern, passed);
    }
    edge_after();
}

// The hook sees only the point and the tile, first with true and then with false, so it can
// compare the page around the real fill.
void __wrap_pattern_fill(float x, float y, TextString* tile, uint32_t border, TextString* background,
                         int32_t passed) {
    ++counters.pattern_fills;
    edge_before();
    if (recorded_here())
        note("pattern_fill", {number(x), number(y), text(tile), integer(border), text(background), integer(passed)});
    if (watch::on_pattern_fill) watch::on_pattern_fill(x, y, tile, true);
    {
        Inner inner;
        __real_pattern_fill(x, y, tile, border, background, passed);
    }
    if (watch::on_pattern_fill) watch::on_pattern_fill(x, y, tile, false);
    edge_after();
}

// Like pattern_fill: the hook is called with true before the real flood and with false after it.
void __wrap_flood_fill(float x, float y, uint32_t fill, uint32_t border, uint32_t background, int32_t passed) {
    ++counters.floods;
    edge_before();
    if (recorded_here())
        note("flood_fill", {number(x), number(y), integer(fill), integer(border), integer(background), integer(passed)});
    if (watch::on_flood) watch::on_flood(x, y, fill, true);
    {
        Inner inner;
        __real_flood_fill(x, y, fill, border, background, passed);
    }
    if (watch::on_flood) watch::on_flood(x, y, fill, false);
    edge_after();
}

// on_circle receives the centre, radius and colour. start, end and aspect reach only the recorder.
void __wrap_draw_circle(double x, double y, double radius, int32_t colour, double start, double end, double aspect,
                        int32_t passed) {
    ++counters.circles;
    edge_before();
    if (recorded_here())
        note("draw_circle", {number(x), number(y), number(radius), integer(colour), number(start), number(end),
                             number(aspect), integer(passed)});
    if (watch::on_circle) watch::on_circle(x, y, radius, colour);
    {
        Inner inner;
        __real_draw_circle(x, y, radius, colour, start, end, aspect, passed);
    }
    edge_after();
}

// Keeps no count and makes no edge calls. The hook gets the code before the real conversion runs.
TextString* __wrap_char_from_code(int32_t code) {
    if (recorded_here()) note("char_from_code", {integer(code)});
    if (watch::on_character) watch::on_character(code);
    Inner inner;
    return __real_char_from_code(code);
}

void __wrap_check_statement_events(int32_t line, int32_t include_line, const char* include_file) {
    ++counters.checks_at_line[line >= 1 && line <= 160 ? line : 0];
    if (recorded_here()) {
        // Appends to the last list in checks_in, which must already hold at least one list when
        // recording is on.
        watch::recorder.checks_in.back().push_back(line);
        note("check_statement_events",
             {integer(line), integer(include_line), include_file == nullptr ? "null" : include_file});
    }
    {
        Inner inner;
        __real_check_statement_events(line, include_line, include_file);
    }
    // Runs after the real check, so it restores a pending event the check may have cleared. The
    // release store comes before on_event_check is called.
    if (watch::keep_event_pending) event_pending.store(1, std::memory_order_release);
    if (watch::on_event_check) watch::on_event_check(line);
}

}  // extern "C"

// Each wrapper has the type of the function it stands in for: the routine's
// calls reach it with that function's arguments.
static_assert(std::is_same_v<decltype(__wrap_clear_screen), decltype(clear_screen)>);
static_assert(std::is_same_v<decltype(__wrap_next_random), decltype(next_random)>);
static_assert(std::is_same_v<decltype(__wrap_seconds_since_midnight), decltype(seconds_since_midnight)>);
static_assert(std::is_same_v<decltype(__wrap_poll_key), decltype(poll_key)>);
static_assert(std::is_same_v<decltype(__wrap_print_text), decltype(print_text)>);
static_assert(std::is_same_v<decltype(__wrap_draw_line), decltype(draw_line)>);
static_assert(std::is_same_v<decltype(__wrap_pattern_fill), decltype(pattern_fill)>);
static_assert(std::is_same_v<decltype(__wrap_flood_fill), decltype(flood_fill)>);
static_assert(std::is_same_v<decltype(__wrap_draw_circle), decltype(draw_circle)>);
static_assert(std::is_same_v<decltype(__wrap_char_from_code), decltype(char_from_code)>);
static_assert(std::is_same_v<decltype(__wrap_check_statement_events), decltype(check_statement_events)>);
