// The window thread, as the process start-up and the programs that wait for
// the window see it.
#pragma once

// Before any thread opens an X connection: Xlib made safe for threads, the
// process's X error handlers, and the display every connection goes to
// until the window is open (the one the command line's -display names).
void prepare_x_connections(int argc, char** argv);

// The window thread's body: the window, then the GLUT event loop.
[[noreturn]] void run_window_thread(int argc, char** argv);

// Tests: a draw for which `lost` returns true never reaches the screen, as
// one made while the window is being mapped may not. Called on the window
// thread; null (the default) loses none.
void set_test_draw_lost(bool (*lost)());
