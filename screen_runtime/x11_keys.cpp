#include "x11_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <deque>

#include "keyboard.h"
#include "platform/platform.h"
#include "window_keys.h"
#include "window_life.h"

namespace {
Display* connection = nullptr;
Window watched = 0;

// The presses freeglut turns into characters, in order, each with whether a
// dead key made it; freeglut's characters are matched against them.
struct Typed {
    unsigned char character;
    bool dead;
};
std::deque<Typed> typed;
constexpr size_t typed_kept = 64;
}  // namespace

bool x11_keys_open(unsigned long window) {
    int major = XkbMajorVersion, minor = XkbMinorVersion, error = 0;
    connection = XkbOpenDisplay(const_cast<char*>(platform::x_display_name()), nullptr, nullptr, &major, &minor, &error);
    if (!connection) return false;
    Bool supported = False;
    // Held keys then repeat as presses only, as on the system this runtime
    // comes from.
    XkbSetDetectableAutoRepeat(connection, True, &supported);
    // Structure events: freeglut says nothing when another program destroys
    // the window, this connection does.
    watched = window;
    XSelectInput(connection, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    // In force on the server before anyone learns the window: a key sent
    // the moment it is known must reach this connection too.
    XSync(connection, False);
    return true;
}

void x11_keys_poll() {
    if (!connection) return;
    while (XPending(connection) > 0) {
        XEvent event;
        XNextEvent(connection, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == watched) window_life.destroy();
        if (event.type != KeyPress) continue;
        KeySym keysym = NoSymbol;
        unsigned consumed = 0;
        XkbLookupKeySym(connection, static_cast<KeyCode>(event.xkey.keycode), event.xkey.state, &consumed, &keysym);
        // As freeglut reads the same press.
        char text[8];
        if (XLookupString(&event.xkey, text, sizeof text, nullptr, nullptr) > 0) {
            if (typed.size() == typed_kept) typed.pop_front();
            typed.push_back({static_cast<unsigned char>(text[0]), is_dead_key(keysym)});
        }
        const int modifiers = modifiers_of_x11_state(event.xkey.state);
        if (std::optional<Key> key = key_of_x11_keysym(keysym, modifiers))
            handle_key(*key, modifiers);
        else if (types_non_latin1_character(keysym))
            handle_non_latin1_character_key(modifiers);
    }
}

void x11_keys_catch_up() {
    if (connection) XSync(connection, False);
}

bool x11_keys_dead_key_typed(unsigned char character) {
    while (!typed.empty()) {
        const Typed press = typed.front();
        typed.pop_front();
        if (press.character == character) return press.dead;
    }
    return false;
}

void x11_keys_close() {
    typed.clear();
    if (connection) XCloseDisplay(connection);
    connection = nullptr;
    watched = 0;
}
