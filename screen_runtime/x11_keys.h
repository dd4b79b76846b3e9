// A second X connection that reads the window's key presses, for the keys
// freeglut does not deliver (window_keys.h says which). Used on the window thread only.
#pragma once

// Opens the connection and selects key events on the window; false when it
// cannot (the runtime then goes on without those keys).
bool x11_keys_open(unsigned long window);
// Hands the key presses read since the last call that freeglut does not
// deliver to handle_key; a destruction of the window read meanwhile (by this
// process or another) goes to window_life.
void x11_keys_poll();
// Makes the next poll read every key press the window has had so far.
void x11_keys_catch_up();
// Whether freeglut's character, the next it hands over, came from a dead key
// (XLookupString turns one into its accent alone); from the presses polled.
bool x11_keys_dead_key_typed(unsigned char character);
void x11_keys_close();
