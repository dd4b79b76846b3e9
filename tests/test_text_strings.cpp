/*
 * Tests the runtime's text strings: descriptors drawn from a pool, bytes kept in a store that
 * grows and compacts, temporaries kept on a list that is released down to a mark, and views that
 * point straight at literal bytes. SetUp calls runtime_init(false) before each test, so the
 * temporary list starts empty. Tests build strings through the helpers below. They check bytes,
 * data pointers and string_descriptors_in_use() after each assign, concat, comparison or release,
 * always against counts taken after their own setup. The last two tests run in death-test children
 * that lower a limit and grow until the runtime exits with a critical error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "errors.h"
#include "platform/platform.h"
#include "runtime.h"
#include "screen_runtime.h"
#include "string_store.h"

namespace {

// Takes exactly length bytes from data instead of stopping at a NUL, so strings holding a zero
// byte, such as char_from_code(0), compare in full.
std::string bytes_of(const TextString* t) { return std::string(reinterpret_cast<const char*>(t->data), t->length); }

// Makes a temporary of s's length and then fills it. The copy is skipped for an empty s, so the
// data of a zero-length string is never written.
TextString* temp_of(const std::string& s) {
    TextString* t = new_text_string(static_cast<uint32_t>(s.size()), true);
    if (!s.empty()) std::memcpy(t->data, s.data(), s.size());
    return t;
}

// Builds a permanent string holding s. An empty permanent takes over the temporary from temp_of,
// as the first test shows, so the result is v itself and the temporary's descriptor goes back to
// the pool.
TextString* var_of(const std::string& s) {
    TextString* v = new_text_string(0, false);
    return assign_text(v, temp_of(s));
}

// Lives in the program's read-only data: any write through a view faults.
const char kHello[] = "HELLO";

class TextStrings : public ::testing::Test {
protected:
    void SetUp() override { runtime_init(false); }
};

TEST_F(TextStrings, AssignTakesOverATemporaryWithoutCopying) {
    TextString* var = var_of("old");
    // A temporary: assigning it to a permanent variable must hand over its bytes rather than copy
    // them.
    TextString* tmp = char_from_code('A');
    uint8_t* bytes = tmp->data;
    uint32_t in_use = string_descriptors_in_use();

    EXPECT_EQ(assign_text(var, tmp), var);
    EXPECT_EQ(var->data, bytes);
    EXPECT_EQ(bytes_of(var), "A");
    // The variable now owns the temporary's data. Only the temporary's descriptor is freed, which
    // lowers the count by one.
    EXPECT_EQ(string_descriptors_in_use(), in_use - 1);  // the source went back to the pool
    EXPECT_FALSE(var->temporary);

    // The consumed entry is skipped by the release; the variable keeps its bytes.
    release_temp_strings(0, 0);
    EXPECT_EQ(bytes_of(var), "A");
    EXPECT_EQ(string_descriptors_in_use(), in_use - 1);
}

TEST_F(TextStrings, AssignCopiesFromPermanentAndReadOnlySources) {
    TextString* src = var_of("perm");
    TextString* dst = new_text_string(0, false);
    assign_text(dst, src);
    // A permanent source keeps its own bytes, so the destination gets a fresh copy and both
    // strings read "perm".
    EXPECT_NE(dst->data, src->data);
    EXPECT_EQ(bytes_of(dst), "perm");
    EXPECT_EQ(bytes_of(src), "perm");

    uint32_t in_use = string_descriptors_in_use();
    TextString* lit = text_from_literal(kHello);
    // The view's data is the literal's own address, with no copy made.
    EXPECT_EQ(lit->data, reinterpret_cast<const uint8_t*>(kHello));
    assign_text(dst, lit);
    EXPECT_NE(dst->data, reinterpret_cast<const uint8_t*>(kHello));
    EXPECT_EQ(bytes_of(dst), "HELLO");
    EXPECT_FALSE(dst->read_only);
    // The view's descriptor was made after in_use was read and was freed once it had been copied,
    // so the net change is zero.
    EXPECT_EQ(string_descriptors_in_use(), in_use);  // the literal's view was consumed

    assign_text(dst, text_from_literal_len(kHello, 2));
    EXPECT_EQ(bytes_of(dst), "HE");
    EXPECT_STREQ(kHello, "HELLO");
    // A null literal and a zero length both give an empty string instead of failing.
    EXPECT_EQ(text_from_literal(nullptr)->length, 0);
    EXPECT_EQ(text_from_literal_len(kHello, 0)->length, 0);
}

// Assigning a string to itself returns it with its bytes intact, whether it is permanent or
// temporary. The temporary is then released so that it does not stay on the list.
TEST_F(TextStrings, SelfAssignmentIsSafe) {
    TextString* var = var_of("keep");
    EXPECT_EQ(assign_text(var, var), var);
    EXPECT_EQ(bytes_of(var), "keep");

    TextString* tmp = temp_of("tmp");
    EXPECT_EQ(assign_text(tmp, tmp), tmp);
    EXPECT_EQ(bytes_of(tmp), "tmp");
    release_temp_strings(0, 0);
}

TEST_F(TextStrings, ReleaseFreesDownToTheMarkOnly) {
    TextString* below = temp_of("below");
    uint32_t mark = temp_string_count();
    temp_of("a");
    TextString* consumed = temp_of("b");
    temp_of("c");
    TextString* var = new_text_string(0, false);
    assign_text(var, consumed);
    uint32_t in_use = string_descriptors_in_use();

    // The release frees "a" and "c" (in_use - 2), passes over the consumed "b", and brings the
    // count back to the mark. It returns its second argument unchanged.
    EXPECT_EQ(release_temp_strings(mark, -1), -1);
    EXPECT_EQ(temp_string_count(), mark);
    EXPECT_EQ(string_descriptors_in_use(), in_use - 2);
    EXPECT_EQ(bytes_of(below), "below");
    EXPECT_EQ(bytes_of(var), "b");

    // A mark above the current count frees nothing, and the value 3 still passes through.
    EXPECT_EQ(release_temp_strings(mark + 5, 3), 3);  // nothing above the mark: no effect
    EXPECT_EQ(bytes_of(below), "below");
    release_temp_strings(0, 0);
    // Releasing down to 0 also frees "below", which makes in_use - 3 in all.
    EXPECT_EQ(string_descriptors_in_use(), in_use - 3);
}

// Six rounds each add 3000 permanents of 0 to 96 filler letters plus the index. Each round frees
// every odd-indexed string and regrows every kept string whose index is a multiple of 7 by 200
// 'z'. The churn forces the store to grow and to move bytes, and afterwards every survivor must
// still hold its expected text.
TEST_F(TextStrings, EveryStringSurvivesStoreGrowthAndCompaction) {
    std::vector<std::pair<TextString*, std::string>> live;
    TextString* view = text_from_literal(kHello);
    uint32_t moves = string_store_moves();
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 3000; ++i) {
            std::string s(static_cast<size_t>(i % 97), static_cast<char>('a' + (i + round) % 26));
            s += std::to_string(i);
            live.emplace_back(var_of(s), s);
        }
        // Free every other string, then grow some survivors in place of a copy.
        std::vector<std::pair<TextString*, std::string>> kept;
        for (size_t i = 0; i < live.size(); ++i) {
            if (i % 2) {
                free_text_string(live[i].first);
            } else {
                if (i % 7 == 0) {
                    live[i].second += std::string(200, 'z');
                    TextString* longer = new_text_string(0, false);
                    // longer copies the survivor's bytes. The concat below then builds a new
                    // temporary, which is assigned back and taken over by the survivor.
                    assign_text(longer, live[i].first);  // copy of a permanent
                    assign_text(live[i].first, concat_text(longer, text_from_literal(std::string(200, 'z').c_str())));
                    free_text_string(longer);
                }
                kept.push_back(live[i]);
            }
        }
        live.swap(kept);
        release_temp_strings(1, 0);
    }
    // Requires more than two store moves in all, so survivors are checked after several
    // compactions or relocations and not after just one.
    EXPECT_GT(string_store_moves(), moves + 2);
    for (auto& [t, s] : live) ASSERT_EQ(bytes_of(t), s);
    EXPECT_EQ(view->data, reinterpret_cast<const uint8_t*>(kHello));  // views never move
    EXPECT_EQ(bytes_of(view), "HELLO");
}

TEST_F(TextStrings, FixedLengthDestinationKeepsItsLength) {
    // A fixed-length string starts filled with spaces and keeps length 5 through every assignment.
    TextString* f = new_fixed_text_string(5);
    EXPECT_EQ(bytes_of(f), "     ");
    struct Case {
        std::string source, expected;
    } cases[] = {{"AB", "AB   "}, {"ABCDEFG", "ABCDE"}, {"", "     "}, {"12345", "12345"}};
    for (const Case& c : cases) {
        TextString* tmp = temp_of(c.source);
        uint8_t* bytes = tmp->data;
        uint32_t in_use = string_descriptors_in_use();
        assign_text(f, tmp);
        EXPECT_EQ(bytes_of(f), c.expected) << c.source;
        EXPECT_NE(f->data, bytes);
        EXPECT_EQ(string_descriptors_in_use(), in_use - 1);  // still consumed
    }
    // The four consumed temporaries still hold entries on the list until it is released.
    EXPECT_EQ(temp_string_count(), 4u);
    release_temp_strings(0, 0);
    EXPECT_EQ(bytes_of(f), "12345");
}

TEST_F(TextStrings, ConcatShortcutsAndRelease) {
    TextString* a = var_of("ab");
    // An empty view. Concatenating with it on either side returns the other operand itself, with
    // no new string and no release.
    TextString* empty = text_from_literal_len("", 0);
    uint32_t in_use = string_descriptors_in_use();
    EXPECT_EQ(concat_text(a, empty), a);
    EXPECT_EQ(concat_text(empty, a), a);
    EXPECT_EQ(string_descriptors_in_use(), in_use);  // nothing released

    TextString* r = concat_text(a, temp_of("cd"));
    EXPECT_EQ(bytes_of(r), "abcd");
    EXPECT_TRUE(r->temporary);
    EXPECT_EQ(bytes_of(a), "ab");
    // temp_of adds one descriptor, r adds one, and "cd" is freed as it is consumed, so the net
    // change is +1. The permanent a is left unchanged.
    EXPECT_EQ(string_descriptors_in_use(), in_use + 1);  // r; the temporary operand went

    TextString* t = temp_of("xy");
    // A temporary used as both operands is freed only once, so the count goes up by one more, to
    // in_use + 2.
    TextString* twice = concat_text(t, t);  // one temporary as both operands
    EXPECT_EQ(bytes_of(twice), "xyxy");
    EXPECT_EQ(string_descriptors_in_use(), in_use + 2);
    release_temp_strings(0, 0);
    EXPECT_EQ(string_descriptors_in_use(), in_use - 1);
}

// text_equal returns -1 for equal and 0 for unequal. It compares lengths and every byte, so a
// single zero byte differs from the empty string but equals a 1-byte "\0". Each case is checked in
// both operand orders.
TEST_F(TextStrings, TextEqual) {
    struct Case {
        TextString *a, *b;
        int32_t expected;
    } cases[] = {
        {text_from_literal(""), empty_text, -1},
        {text_from_literal("A"), char_from_code('A'), -1},
        {text_from_literal("A"), text_from_literal("B"), 0},
        {text_from_literal("AB"), text_from_literal("A"), 0},
        {char_from_code(0), empty_text, 0},
        {char_from_code(0), text_from_literal_len("\0", 1), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_equal(c.a, c.b), c.expected) << bytes_of(c.a) << "|" << bytes_of(c.b);
        EXPECT_EQ(text_equal(c.b, c.a), c.expected);
    }
    uint32_t count = temp_string_count();
    EXPECT_EQ(text_equal(cases[0].a, cases[0].b), -1);
    // Comparing does not consume temporary operands: the list length stays the same.
    EXPECT_EQ(temp_string_count(), count);  // operands not freed
    // The comparison's result passes through release_temp_strings, which returns its second
    // argument.
    EXPECT_EQ(release_temp_strings(0, text_equal(cases[1].a, cases[1].b)), -1);
}

// Codes 0 to 255 give a one-byte temporary; 0 and 255 check both ends of that range.
TEST_F(TextStrings, CharFromCode) {
    TextString* zero = char_from_code(0);
    EXPECT_EQ(zero->length, 1);
    EXPECT_EQ(zero->data[0], 0);
    EXPECT_EQ(char_from_code(255)->data[0], 255);
    EXPECT_EQ(pending_error.load(), 0);

    for (int32_t code : {256, -1}) {
        // Clears the pending error before each bad code, so each check sees the error set by that
        // call alone.
        errors_init();
        TextString* bad = char_from_code(code);
        // Codes 256 and -1 each leave error 5 pending and raise event_pending, and they return an
        // empty temporary instead of nothing.
        EXPECT_EQ(pending_error.load(), 5);
        EXPECT_EQ(event_pending.load(), 1);
        EXPECT_EQ(bad->length, 0);
        EXPECT_TRUE(bad->temporary);
    }
    // It makes its string while an error is pending.
    TextString* b = char_from_code('B');
    EXPECT_EQ(bytes_of(b), "B");
    EXPECT_EQ(pending_error.load(), 5);
}

// Each cycle makes a temporary, assigns it and releases down to the mark. After 10000 warm-up
// cycles, 200000 more must grow neither the store nor the descriptor count.
TEST_F(TextStrings, PollAssignReleaseCycleReusesPoolAndStore) {
    uint32_t mark = temp_string_count();
    TextString* var = new_text_string(0, false);
    auto cycle = [&](int i) {
        assign_text(var, char_from_code(i & 255));
        // Without this release the consumed entries would pile up on the temporary list.
        release_temp_strings(mark, 0);
    };
    for (int i = 0; i < 10000; ++i) cycle(i);
    uint32_t capacity = string_store_capacity();
    uint32_t in_use = string_descriptors_in_use();
    for (int i = 0; i < 200000; ++i) cycle(i);
    EXPECT_EQ(string_store_capacity(), capacity);
    EXPECT_EQ(string_descriptors_in_use(), in_use);
    // The last cycle uses code 199999 & 255, which is 63.
    EXPECT_EQ(bytes_of(var), std::string(1, static_cast<char>(199999 & 255)));
}

// A second free of the same descriptor must not hand it out twice: two
// strings made afterwards would share one descriptor and each other's bytes.
TEST_F(TextStrings, AStringFreedTwiceGoesBackToThePoolOnce) {
    // One case for each kind of string: permanent, temporary and literal view.
    const struct {
        const char* kind;
        TextString* (*make)();
    } cases[] = {
        {"permanent", [] { return var_of("perm"); }},
        {"temporary", [] { return temp_of("temp"); }},
        {"literal view", [] { return text_from_literal("view"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TextString* freed = c.make();
        const uint32_t in_use = string_descriptors_in_use();
        free_text_string(freed);
        free_text_string(freed);
        // The second free must not return the descriptor again, so the count falls by exactly one.
        EXPECT_EQ(string_descriptors_in_use(), in_use - 1);
        TextString* a = new_text_string(1, false);
        TextString* b = new_text_string(1, false);
        // If the descriptor were in the pool twice, a and b would be the same descriptor, and
        // writing 'b' would overwrite 'a'.
        ASSERT_NE(a, b);
        a->data[0] = 'a';
        b->data[0] = 'b';
        EXPECT_EQ(bytes_of(a), "a");
        EXPECT_EQ(bytes_of(b), "b");
        // Empties the temporary list before the next kind.
        release_temp_strings(0, 0);
    }
}

TEST_F(TextStrings, StoreBeyondItsLimitIsCriticalError512) {
    auto run = [] {
        // Replaces the message box with a line "[title] text" on standard error and an OK answer,
        // so the child needs no display and the pattern below can match it.
        platform::set_message_box_hook([](const char* text, const char* title, unsigned) {
            std::fprintf(stderr, "[%s] %s\n", title, text);
            return platform::IDOK;
        });
        string_store_set_limit(64 * 1024);
        runtime_init(false);
        // With a 64 KiB store, 1000-byte permanents that are never freed go past the limit after
        // about 65 strings. The runtime must then end the process, since the loop has no exit of
        // its own.
        for (;;) new_text_string(1000, false);
    };
    // The pattern is a regular expression: either "512" or "#12" in standard error satisfies it.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "512|#12");
}

TEST_F(TextStrings, ListsBeyondTheirLimitsAreCriticalErrors) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // each child starts with fresh lists
    auto permanent_strings = [] {
        for (int i = 0; i < 1 << 16; ++i) new_text_string(0, false);
    };
    auto literal_views = [] {
        for (int i = 0; i < 1 << 16; ++i) text_from_literal("x");
    };
    struct Case {
        int32_t code;
        const char* box;
        void (*grow)();
    } cases[] = {
        {508, "\\[Critical Error #8\\] Out of memory", permanent_strings},  // descriptors
        {510, "\\[Critical Error #10\\] Out of memory", permanent_strings},  // store blocks
        {511, "\\[Critical Error #11\\] Out of memory", literal_views},      // temporaries
    };
    for (const Case& c : cases) {
        auto run = [&c] {
            platform::set_message_box_hook([](const char* text, const char* title, unsigned) {
                std::fprintf(stderr, "[%s] %s\n", title, text);
                return platform::IDOK;
            });
            // The error code selects which list is limited, here to 1024 entries.
            string_list_set_limit(c.code, 1024);
            runtime_init(false);
            c.grow();
            // Reached only if the 65536 allocations never hit the limit; exit code 3 then fails
            // the expectation of code 0.
            std::_Exit(3);
        };
        // c.box is a regular expression; its escaped brackets match the title written by the hook
        // above.
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), c.box) << c.code;
    }
}

}  // namespace
