// The window's life, one state for the whole display side. The window thread
// creates, shows and closes the window; another client may destroy it at any
// moment, which the side connection or an X error (on whichever thread reads
// it) reports; the display may go. Only window_closed and window_exists, in
// the shared state, are the core's to see.
#pragma once

#include <atomic>

enum class WindowState : int {
    being_created,
    shown,
    closed,       // by the user, or let go by the window thread: no GLUT call on it after this
    destroyed,    // by another client: the window thread lets it go at its next look
    display_lost, // the process ends at once
};

class WindowLife {
public:
    WindowState state() const { return state_.load(); }
    bool shown() const { return state() == WindowState::shown; }

    // Window thread: the window is made and its callbacks are in place.
    void show() { move(WindowState::being_created, WindowState::shown); }
    // Window thread: closed, or given up. A destruction already seen stays.
    void close() {
        if (!move(WindowState::shown, WindowState::closed)) move(WindowState::being_created, WindowState::closed);
    }
    // Any thread: another client destroyed the window.
    void destroy() {
        if (!move(WindowState::shown, WindowState::destroyed)) move(WindowState::being_created, WindowState::destroyed);
    }
    // Any thread: the display connection is gone. False for the first
    // thread to say so.
    bool lose_display() { return state_.exchange(WindowState::display_lost) == WindowState::display_lost; }

private:
    bool move(WindowState from, WindowState to) { return state_.compare_exchange_strong(from, to); }

    std::atomic<WindowState> state_{WindowState::being_created};
};

inline WindowLife window_life;
