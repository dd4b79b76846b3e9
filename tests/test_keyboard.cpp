/*
 * Drives the keyboard runtime through its handler entry points and checks what ends up in the
 * shared key_queue ring and in the suspend_program, close_program and fullscreen state. take_raw
 * reads the ring directly to see each stored character and scan code pair. poll_bytes goes through
 * poll_key to see the text a program receives. Each test runs runtime_init and clears
 * close_program in SetUp before pressing keys. The ring is tested for its capacity on one thread
 * and for ordering with a separate producer and consumer thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "keyboard.h"
#include "pages.h"
#include "platform/platform.h"
#include "runtime.h"
#include "screen_runtime.h"
#include "window_requests.h"

namespace {

using Pair = std::pair<int, int>;

// Takes the head entry straight from the ring, scan code included.
std::optional<Pair> take_raw() {
    // The head indexes the oldest entry, and head equal to tail means the ring is empty.
    uint32_t head = key_queue.head.load();
    if (head == key_queue.tail.load()) return std::nullopt;
    Pair p{key_queue.slots[head][0], key_queue.slots[head][1]};
    // Masking with 15 wraps the index at 16. The fifteen-key test shows one of those positions
    // stays unused.
    key_queue.head.store((head + 1) & 15);
    return p;
}

std::string poll_bytes() {
    TextString* t = poll_key();
    // poll_key hands back a temporary string that the caller must free, so the flag is checked
    // before free_text_string releases it.
    EXPECT_TRUE(t->temporary);
    // The copy takes exactly length bytes, so embedded NULs survive, as in the two-byte "\0;" form
    // of an extended key.
    std::string s(reinterpret_cast<char*>(t->data), static_cast<size_t>(t->length));
    free_text_string(t);
    return s;
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_init(false);
        close_program = 0;
    }
};

// A key that types a character Latin-1 lacks.
struct NonLatin1 {};
constexpr NonLatin1 non_latin1;

// A key that types a character, or one the runtime knows by name.
struct Pressed {
    // A value of -1 means no character, so press falls through to handle_key. A character of 0 is
    // still a valid character.
    int character = -1;
    Key key = Key::unnamed;
    bool non_latin1 = false;
    Pressed(int c) : character(c) {}
    Pressed(Key k) : key(k) {}
    Pressed(NonLatin1) : non_latin1(true) {}
};
struct KeyCase {
    const char* name;
    Pressed pressed;
    int modifiers;
    std::optional<Pair> stored;
};

void press(Pressed pressed, int modifiers) {
    if (pressed.non_latin1)
        handle_non_latin1_character_key(modifiers);
    else if (pressed.character >= 0)
        handle_character_key(static_cast<uint8_t>(pressed.character), modifiers);
    else
        handle_key(pressed.key, modifiers);
}

TEST_F(Keyboard, TranslationTable) {
    const KeyCase cases[] = {
        {"a", 'a', 0, Pair{'a', 30}},
        {"Shift+A", 'A', modifier_shift, Pair{'A', 30}},
        {"Ctrl+A", 1, modifier_ctrl, Pair{1, 30}},
        {"Ctrl+Z", 26, modifier_ctrl, Pair{26, 44}},
        {"Enter", 13, 0, Pair{13, 28}},
        {"Esc", 27, 0, Pair{27, 1}},
        {"Backspace", 8, 0, Pair{8, 14}},
        {"Tab", 9, 0, Pair{9, 15}},
        {"Space", ' ', 0, Pair{32, 57}},
        {"Shift+1", '!', modifier_shift, Pair{'!', 2}},
        {"slash", '/', 0, Pair{'/', 53}},
        {"Delete", 127, 0, Pair{0, 83}},
        {"Alt+A", 'a', modifier_alt, Pair{0, 30}},
        {"Alt+M", 'm', modifier_alt, Pair{0, 50}},
        {"Alt+1", '1', modifier_alt, Pair{0, 120}},
        {"Alt+=", '=', modifier_alt, Pair{0, 131}},
        {"no scan code", 0xE9, 0, Pair{0xE9, 0}},
        {"Ctrl+1 has no pair", '1', modifier_ctrl, std::nullopt},
        {"Cyrillic ef", non_latin1, 0, Pair{'?', 0}},
        {"Shift+Cyrillic EF", non_latin1, modifier_shift, Pair{'?', 0}},
        {"Ctrl+Cyrillic ef has no pair", non_latin1, modifier_ctrl, std::nullopt},
        {"Alt+Cyrillic ef has no pair", non_latin1, modifier_alt, std::nullopt},
        {"Ctrl+Alt+Cyrillic ef has no pair", non_latin1, modifier_ctrl | modifier_alt, std::nullopt},
        {"the ? key", '?', modifier_shift, Pair{'?', 53}},
        {"Alt+ the ? key", '?', modifier_alt | modifier_shift, Pair{0, 53}},
        {"F1", Key::f1, 0, Pair{0, 59}},
        {"F10", Key::f10, 0, Pair{0, 68}},
        {"F11", Key::f11, 0, Pair{0, 133}},
        {"F12", Key::f12, 0, Pair{0, 134}},
        {"Shift+F1", Key::f1, modifier_shift, Pair{0, 84}},
        {"Ctrl+F1", Key::f1, modifier_ctrl, Pair{0, 94}},
        {"Alt+F1", Key::f1, modifier_alt, Pair{0, 104}},
        {"Up", Key::up, 0, Pair{0, 72}},
        {"Ctrl+Left", Key::left, modifier_ctrl, Pair{0, 115}},
        {"Page Down", Key::page_down, 0, Pair{0, 81}},
        {"keypad Delete", Key::del, 0, Pair{0, 83}},
        {"Shift alone", Key::shift, modifier_shift, std::nullopt},
        {"Ctrl alone", Key::ctrl, modifier_ctrl, std::nullopt},
        {"Alt alone", Key::alt, modifier_alt, std::nullopt},
        {"Num Lock alone", Key::num_lock, 0, std::nullopt},
        {"Caps Lock alone", Key::caps_lock, 0, std::nullopt},
        {"Scroll Lock alone", Key::scroll_lock, 0, std::nullopt},
        {"Shift+Tab", Key::back_tab, modifier_shift, Pair{0, 15}},
    };
    // Each case must store exactly one pair or none, and must not pause or close the program. For
    // example, Alt+A stores character 0 with scan code 30, the same scan code a plain a gets.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.pressed, c.modifiers);
        EXPECT_EQ(take_raw(), c.stored);
        EXPECT_EQ(take_raw(), std::nullopt);
        EXPECT_EQ(suspend_program.load(), 0);
        EXPECT_EQ(close_program.load(), 0);
    }
}

// Of sixteen keys pressed, only the first fifteen are kept. Once the ring is full, the sixteenth
// key 'p' and a direct push of 'x' are both refused, and older entries are never overwritten.
TEST_F(Keyboard, QueueKeepsFirstFifteenInOrder) {
    const char keys[] = "abcdefghijklmnop";  // 16 keys
    for (int i = 0; i < 16; ++i) handle_character_key(static_cast<unsigned char>(keys[i]), 0);
    EXPECT_FALSE(key_queue_push('x', 0));
    std::string got;
    while (auto p = take_raw()) got += static_cast<char>(p->first);
    EXPECT_EQ(got, "abcdefghijklmno");
}

// Pause, or Ctrl+Num Lock, sets bit 0 of suspend_program and raises event_pending. The first key
// that is not a lone modifier or lock key ends the pause and is swallowed, so 'a' is lost and only
// 'b' arrives, with scan code 48.
TEST_F(Keyboard, PauseTakesTheNextKey) {
    for (int modifiers : {0, modifier_ctrl}) {  // Pause, Ctrl+Num Lock
        SCOPED_TRACE(modifiers);
        event_pending = 0;
        handle_key(modifiers ? Key::num_lock : Key::pause, modifiers);
        EXPECT_EQ(suspend_program.load() & 1, 1);
        EXPECT_EQ(event_pending.load(), 1);
        // Modifiers alone neither end the pause nor queue anything.
        handle_key(Key::shift, modifier_shift);
        EXPECT_EQ(suspend_program.load() & 1, 1);
        // Nor do the other modifier and lock keys alone.
        for (Key alone : {Key::ctrl, Key::alt, Key::super, Key::caps_lock, Key::num_lock, Key::scroll_lock}) {
            handle_key(alone, 0);
            EXPECT_EQ(suspend_program.load() & 1, 1) << static_cast<int>(alone);
        }
        handle_character_key('a', 0);
        EXPECT_EQ(suspend_program.load(), 0);
        EXPECT_EQ(take_raw(), std::nullopt);
        handle_character_key('b', 0);
        EXPECT_EQ(take_raw(), (Pair{'b', 48}));
    }
}

// While paused, Alt+Enter only ends the pause: the fullscreen request stays at its default value
// and nothing is queued.
TEST_F(Keyboard, AltEnterWhilePausedOnlyEndsThePause) {
    handle_key(Key::pause, 0);
    handle_character_key(13, modifier_alt);
    EXPECT_EQ(latest_fullscreen_mode(), FullscreenMode{});
    EXPECT_EQ(suspend_program.load(), 0);
    EXPECT_EQ(take_raw(), std::nullopt);
}

// Alt+F4 still closes the program while it is paused, and nothing is stored.
TEST_F(Keyboard, PauseThenAltF4Closes) {
    handle_key(Key::pause, 0);
    handle_key(Key::f4, modifier_alt);
    EXPECT_EQ(close_program.load(), 1);
    EXPECT_EQ(take_raw(), std::nullopt);
}

// Consecutive Alt+Enter presses step the requested mode from {1, false} to {1, true}, and neither
// press reaches the queue.
TEST_F(Keyboard, AltEnterStepsFullScreenAndStoresNothing) {
    handle_character_key(13, modifier_alt);
    EXPECT_EQ(latest_fullscreen_mode(), (FullscreenMode{1, false}));
    handle_character_key(13, modifier_alt);
    EXPECT_EQ(latest_fullscreen_mode(), (FullscreenMode{1, true}));
    EXPECT_EQ(take_raw(), std::nullopt);
}

TEST_F(Keyboard, ClosingCombinations) {
    const KeyCase cases[] = {
        {"Alt+F4", Key::f4, modifier_alt, std::nullopt},
        {"Ctrl+Break", Key::pause, modifier_ctrl, std::nullopt},
        {"Break", Key::break_key, modifier_ctrl, std::nullopt},
        {"Ctrl+Scroll Lock", Key::scroll_lock, modifier_ctrl, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is cleared on every pass, so a value left over from an earlier case cannot hide
        // a combination that failed to close.
        close_program = 0;
        press(c.pressed, c.modifiers);
        EXPECT_EQ(close_program.load(), 1);
        EXPECT_EQ(suspend_program.load(), 0);
        EXPECT_EQ(take_raw(), std::nullopt);
    }
}

// An empty queue gives an empty string, and a nonzero character gives one byte. Character 0 gives
// two bytes, 0 then the scan code, so 59 reads "\0;". The pair (0, 0) gives a single NUL byte.
TEST_F(Keyboard, PollKeyShapes) {
    EXPECT_EQ(poll_bytes(), "");
    key_queue_push('a', 30);
    key_queue_push(0, 59);
    key_queue_push(0, 0);
    EXPECT_EQ(poll_bytes(), "a");
    EXPECT_EQ(poll_bytes(), std::string("\0\x3b", 2));
    EXPECT_EQ(poll_bytes(), std::string(1, '\0'));
    EXPECT_EQ(poll_bytes(), "");
}

// With an error pending, poll_key returns empty and leaves the key queued. Once pending_error is
// cleared, the same key comes through.
TEST_F(Keyboard, PollKeyWithErrorPendingLeavesTheQueue) {
    key_queue_push('a', 30);
    raise_error(5);
    EXPECT_EQ(poll_bytes(), "");
    pending_error = 0;
    EXPECT_EQ(poll_bytes(), "a");
}

// A real producer and consumer thread: every key arrives once, in order,
// while the producer keeps running into the full ring.
TEST_F(Keyboard, RingUnderTwoThreads) {
    constexpr int count = 20000;
    // Characters run from 1 to 250 and are never 0, so each key polls as exactly one byte. The
    // scan code changes every 250 keys: i = 251 gives {2, 1}.
    auto key_of = [](int i) { return Pair{1 + i % 250, (i / 250) % 256}; };
    std::thread producer([&] {
        for (int i = 0; i < count; ++i)
            while (!key_queue_push(static_cast<uint8_t>(key_of(i).first), static_cast<uint8_t>(key_of(i).second)))
                std::this_thread::yield();
    });
    int received = 0, wrong = 0;
    std::thread consumer([&] {
        while (received < count) {
            TextString* t = poll_key();
            // Length 0 means the ring was momentarily empty, so the loop polls again. Any length
            // other than 0 or 1 is counted as wrong.
            if (t->length == 1) {
                if (t->data[0] != key_of(received).first) ++wrong;
                ++received;
            } else if (t->length != 0) {
                ++wrong;
            }
            free_text_string(t);
        }
    });
    producer.join();
    consumer.join();
    EXPECT_EQ(received, count);
    EXPECT_EQ(wrong, 0);
    // Once both threads have finished, every pushed key has been consumed and the ring is empty.
    EXPECT_EQ(take_raw(), std::nullopt);
}

}  // namespace
