// The screen runtime as the benchmark program sees it: the operations it
// calls. The counted string type and the flags its statement forms test
// come with them.
#pragma once

#include <cstdint>

#include "shared_state.h"
#include "text_string.h"

// The operations have C linkage: a plain, stable symbol per operation, which
// also lets a test build interpose on the routine's calls at link time.
extern "C" {

// Program thread, statement events and errors.
void on_floating_point_signal(int signal_number);
void receive_chain_data();
void* alloc_static_cell(int32_t size);
void check_statement_events(int32_t line, int32_t include_line, const char* include_file);
uint32_t temp_string_count();  // entries in the list of temporaries: the routine's mark
int32_t release_temp_strings(uint32_t mark, int32_t value);
int32_t raise_error(int32_t code);

// Text strings.
TextString* new_text_string(uint32_t length, bool temporary);
TextString* text_from_literal(const char* literal);
TextString* text_from_literal_len(const char* literal, int32_t length);
TextString* assign_text(TextString* destination, TextString* source);
TextString* concat_text(TextString* a, TextString* b);
void free_text_string(TextString* text);
int32_t text_equal(TextString* a, TextString* b);
TextString* char_from_code(int32_t code);
TextString* number_to_text_double(double value);

// Numbers, time and random values.
double seconds_since_midnight(double accuracy, int32_t passed);
int64_t milliseconds_since_start();
float next_random(float argument, int32_t passed);
float floor_single(float x);
int64_t round_to_int64(long double x);
double natural_log(double x);

// Window, screen and text output.
int32_t set_window_title(TextString* title);
void set_fullscreen_mode(int32_t option, int32_t passed);
void set_screen_mode(int32_t mode, int32_t colour_switch, int32_t active_page, int32_t visual_page,
                     int32_t refresh, int32_t passed);
void clear_screen(int32_t method, uint32_t colour, int32_t passed);
void locate_cursor(int32_t row, int32_t column, int32_t visibility, int32_t first_line,
                   int32_t last_line, int32_t passed);
void set_text_viewport(int32_t top, int32_t bottom, int32_t passed);
void ensure_text_fits(TextString* text);
void print_text(TextString* text, int32_t newline);
void print_newline();

// Drawing.
void draw_line(float x1, float y1, float x2, float y2, uint32_t colour, int32_t style,
               int32_t pattern, int32_t passed);
void fill_box(float x1, float y1, float x2, float y2, uint32_t colour);
void plot_point(int32_t x, int32_t y, uint32_t colour);
void flood_fill(float x, float y, uint32_t fill, uint32_t border, uint32_t background,
                int32_t passed);
void pattern_fill(float x, float y, TextString* tile, uint32_t border, TextString* background,
                  int32_t passed);
void draw_circle(double x, double y, double radius, int32_t colour, double start, double end,
                 double aspect, int32_t passed);

// Keyboard and end.
TextString* poll_key();
[[noreturn]] void end_program();

// The program the runtime runs on its program thread.
void benchmark_main(int32_t unused);

}  // extern "C"
