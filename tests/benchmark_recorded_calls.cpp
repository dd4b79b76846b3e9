// The watch's wrappers of the calls it only passes to the call recorder.
#include <type_traits>

#include "benchmark_call_recorder.h"
#include "platform/platform.h"

using namespace watch;

extern "C" {

// Each __real_ name takes its type through decltype, so it follows the declaration of the function
// it names. Under the GNU linker's --wrap naming, __real_X reaches X itself while calls to X reach
// __wrap_X.
decltype(temp_string_count) __real_temp_string_count;
decltype(alloc_static_cell) __real_alloc_static_cell;
decltype(receive_chain_data) __real_receive_chain_data;
decltype(release_temp_strings) __real_release_temp_strings;
decltype(new_text_string) __real_new_text_string;
decltype(text_from_literal) __real_text_from_literal;
decltype(text_from_literal_len) __real_text_from_literal_len;
decltype(assign_text) __real_assign_text;
decltype(concat_text) __real_concat_text;
decltype(free_text_string) __real_free_text_string;
decltype(text_equal) __real_text_equal;
decltype(number_to_text_double) __real_number_to_text_double;
decltype(floor_single) __real_floor_single;
decltype(round_to_int64) __real_round_to_int64;
decltype(set_window_title) __real_set_window_title;
decltype(set_fullscreen_mode) __real_set_fullscreen_mode;
decltype(set_screen_mode) __real_set_screen_mode;
decltype(locate_cursor) __real_locate_cursor;
decltype(ensure_text_fits) __real_ensure_text_fits;
// platform::_controlfp and platform::signal, by their linker names.
decltype(platform::_controlfp) __real__ZN8platform10_controlfpEjj;
// The two platform functions live in a namespace, so they are wrapped under their mangled names.
// These names encode the parameter lists and match only while those lists stay as they are.
decltype(platform::signal) __real__ZN8platform6signalEiPFviE;

// Each wrapper follows the same order: it notes the call if recorded_here() allows, then
// constructs an Inner that lives until the real function returns, then calls through.
uint32_t __wrap_temp_string_count() {
    if (recorded_here()) note("temp_string_count", {});
    Inner inner;
    return __real_temp_string_count();
}

void* __wrap_alloc_static_cell(int32_t size) {
    if (recorded_here()) note("alloc_static_cell", {integer(size)});
    Inner inner;
    return __real_alloc_static_cell(size);
}

void __wrap_receive_chain_data() {
    if (recorded_here()) note("receive_chain_data", {});
    Inner inner;
    __real_receive_chain_data();
}

// Both arguments are noted. The value comes back unchanged, because release_temp_strings returns
// it after freeing the temporaries above mark.
int32_t __wrap_release_temp_strings(uint32_t mark, int32_t value) {
    if (recorded_here()) note("release_temp_strings", {integer(mark), integer(value)});
    Inner inner;
    return __real_release_temp_strings(mark, value);
}

TextString* __wrap_new_text_string(uint32_t length, bool temporary) {
    // routines_own is captured before any Inner exists in this call. Only calls that find
    // call_depth at zero here name their result.
    const bool routines_own = watch::call_depth == 0;
    if (recorded_here()) note("new_text_string", {integer(length), temporary ? "true" : "false"});
    TextString* result;
    {
        Inner inner;
        result = __real_new_text_string(length, temporary);
    }
    // Only permanent strings get a name. Temporaries, and strings made while call_depth was not
    // zero, stay unnamed.
    if (routines_own && !temporary) name_new_text(result);
    return result;
}

TextString* __wrap_text_from_literal(const char* literal) {
    // A null literal is noted as "null" rather than measured, since no length can be taken from
    // it.
    if (recorded_here())
        note("text_from_literal",
             {literal == nullptr ? "null"
                                 : quoted(reinterpret_cast<const uint8_t*>(literal),
                                                 static_cast<int32_t>(std::char_traits<char>::length(literal)))});
    Inner inner;
    return __real_text_from_literal(literal);
}

TextString* __wrap_text_from_literal_len(const char* literal, int32_t length) {
    // quoted receives the pointer and length exactly as the routine passed them.
    if (recorded_here())
        note("text_from_literal_len",
             {quoted(reinterpret_cast<const uint8_t*>(literal), length), integer(length)});
    Inner inner;
    return __real_text_from_literal_len(literal, length);
}

TextString* __wrap_assign_text(TextString* destination, TextString* source) {
    // The watch:: prefix is needed because the parameter named destination hides that function
    // here.
    if (recorded_here()) note("assign_text", {watch::destination(destination), text(source)});
    Inner inner;
    return __real_assign_text(destination, source);
}

TextString* __wrap_concat_text(TextString* a, TextString* b) {
    // Both operands are noted before concat_text runs, because it may free operands that are
    // temporaries.
    if (recorded_here()) note("concat_text", {text(a), text(b)});
    Inner inner;
    return __real_concat_text(a, b);
}

void __wrap_free_text_string(TextString* t) {
    if (recorded_here()) note("free_text_string", {text(t)});
    // forget_text runs while t is still a live descriptor, before the real free returns it to the
    // pool. As in __wrap_new_text_string, this happens only at call_depth zero.
    if (watch::call_depth == 0) forget_text(t);
    Inner inner;
    __real_free_text_string(t);
}

int32_t __wrap_text_equal(TextString* a, TextString* b) {
    if (recorded_here()) note("text_equal", {text(a), text(b)});
    Inner inner;
    return __real_text_equal(a, b);
}

TextString* __wrap_number_to_text_double(double value) {
    if (recorded_here()) note("number_to_text_double", {number(value)});
    Inner inner;
    return __real_number_to_text_double(value);
}

float __wrap_floor_single(float x) {
    if (recorded_here()) note("floor_single", {number(x)});
    Inner inner;
    return __real_floor_single(x);
}

int64_t __wrap_round_to_int64(long double x) {
    // The argument is a long double, so it is noted with extended rather than number.
    if (recorded_here()) note("round_to_int64", {extended(x)});
    Inner inner;
    return __real_round_to_int64(x);
}

int32_t __wrap_set_window_title(TextString* title) {
    // The call is noted before set_window_title checks for a pending error, so a call that leaves
    // the title unchanged is still recorded.
    if (recorded_here()) note("set_window_title", {text(title)});
    Inner inner;
    return __real_set_window_title(title);
}

void __wrap_set_fullscreen_mode(int32_t option, int32_t passed) {
    // option and passed are noted raw, before set_fullscreen_mode maps them or ignores an unknown
    // option.
    if (recorded_here()) note("set_fullscreen_mode", {integer(option), integer(passed)});
    Inner inner;
    __real_set_fullscreen_mode(option, passed);
}

void __wrap_set_screen_mode(int32_t mode, int32_t colour_switch, int32_t active_page, int32_t visual_page,
                            int32_t refresh, int32_t passed) {
    if (recorded_here())
        note("set_screen_mode", {integer(mode), integer(colour_switch), integer(active_page), integer(visual_page),
                                 integer(refresh), integer(passed)});
    Inner inner;
    __real_set_screen_mode(mode, colour_switch, active_page, visual_page, refresh, passed);
}

void __wrap_locate_cursor(int32_t row, int32_t column, int32_t visibility, int32_t first_line, int32_t last_line,
                          int32_t passed) {
    if (recorded_here())
        note("locate_cursor", {integer(row), integer(column), integer(visibility), integer(first_line),
                               integer(last_line), integer(passed)});
    Inner inner;
    __real_locate_cursor(row, column, visibility, first_line, last_line, passed);
}

void __wrap_ensure_text_fits(TextString* t) {
    if (recorded_here()) note("ensure_text_fits", {text(t)});
    Inner inner;
    __real_ensure_text_fits(t);
}

unsigned __wrap__ZN8platform10_controlfpEjj(unsigned new_value, unsigned mask) {
    char args[32];
    // The arguments are formatted on every call, before the recorded_here check. %#x prints hex
    // with a 0x prefix, except that zero prints as a plain 0. This call is written with record,
    // not note.
    std::snprintf(args, sizeof args, "%#x, %#x", new_value, mask);
    if (recorded_here()) record(std::string("_controlfp(") + args + ")");
    Inner inner;
    return __real__ZN8platform10_controlfpEjj(new_value, mask);
}

platform::SignalHandler __wrap__ZN8platform6signalEiPFviE(int signal_number, platform::SignalHandler handler) {
    if (recorded_here())
        note("signal", {integer(signal_number), handler == on_floating_point_signal ? "on_floating_point_signal"
                                                                                    : "another handler"});
    Inner inner;
    return __real__ZN8platform6signalEiPFviE(signal_number, handler);
}

}  // extern "C"

// Each wrapper has the type of the function it stands in for: the routine's
// calls reach it with that function's arguments.
static_assert(std::is_same_v<decltype(__wrap_temp_string_count), decltype(temp_string_count)>);
// Each check compares a wrapper's whole function type with the function it stands in for, so a
// change to a parameter or return type on either side fails the build here.
static_assert(std::is_same_v<decltype(__wrap_alloc_static_cell), decltype(alloc_static_cell)>);
static_assert(std::is_same_v<decltype(__wrap_receive_chain_data), decltype(receive_chain_data)>);
static_assert(std::is_same_v<decltype(__wrap_release_temp_strings), decltype(release_temp_strings)>);
static_assert(std::is_same_v<decltype(__wrap_new_text_string), decltype(new_text_string)>);
static_assert(std::is_same_v<decltype(__wrap_text_from_literal), decltype(text_from_literal)>);
static_assert(std::is_same_v<decltype(__wrap_text_from_literal_len), decltype(text_from_literal_len)>);
static_assert(std::is_same_v<decltype(__wrap_assign_text), decltype(assign_text)>);
static_assert(std::is_same_v<decltype(__wrap_concat_text), decltype(concat_text)>);
static_assert(std::is_same_v<decltype(__wrap_free_text_string), decltype(free_text_string)>);
static_assert(std::is_same_v<decltype(__wrap_text_equal), decltype(text_equal)>);
static_assert(std::is_same_v<decltype(__wrap_number_to_text_double), decltype(number_to_text_double)>);
static_assert(std::is_same_v<decltype(__wrap_floor_single), decltype(floor_single)>);
static_assert(std::is_same_v<decltype(__wrap_round_to_int64), decltype(round_to_int64)>);
static_assert(std::is_same_v<decltype(__wrap_set_window_title), decltype(set_window_title)>);
static_assert(std::is_same_v<decltype(__wrap_set_fullscreen_mode), decltype(set_fullscreen_mode)>);
static_assert(std::is_same_v<decltype(__wrap_set_screen_mode), decltype(set_screen_mode)>);
static_assert(std::is_same_v<decltype(__wrap_locate_cursor), decltype(locate_cursor)>);
static_assert(std::is_same_v<decltype(__wrap_ensure_text_fits), decltype(ensure_text_fits)>);
static_assert(std::is_same_v<decltype(__wrap__ZN8platform10_controlfpEjj), decltype(platform::_controlfp)>);
static_assert(std::is_same_v<decltype(__wrap__ZN8platform6signalEiPFviE), decltype(platform::signal)>);
