// The window's key codes in the runtime's key vocabulary. freeglut delivers
// most keys; the second X connection (x11_keys) reads the few it does not.
// Each physical press must come out of exactly one of the two; a dead key
// alone, of neither.
#pragma once

#include <optional>

#include "keyboard.h"

// A glutSpecialFunc key. Nothing for Num Lock: the X path owns it.
std::optional<Key> key_of_glut_special(int glut_key);

// A keysym on the X path, looked up with the event's modifiers. Only the keys
// freeglut does not deliver on X11: Pause, Break, the lock keys, and Shift+Tab
// (which X turns into ISO_Left_Tab, and freeglut drops). Nothing for the rest.
std::optional<Key> key_of_x11_keysym(unsigned long keysym, int modifiers);

// Whether a keysym types a character Latin-1 lacks. freeglut hands over
// Latin-1 characters only and drops these, so the X path takes them. Dead
// keys and keys that type nothing are not characters.
bool types_non_latin1_character(unsigned long keysym);

// Whether a keysym is a dead key, which types nothing alone.
bool is_dead_key(unsigned long keysym);

// An X event's modifier state: Shift, Control and Mod1 (Alt).
int modifiers_of_x11_state(unsigned state);
