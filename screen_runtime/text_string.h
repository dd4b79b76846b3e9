// The runtime's counted string type.
#pragma once

#include <cstdint>

// Counted byte string. Always handled through a pointer to its descriptor;
// the bytes may move when the string store grows or compacts, so nobody
// holds `data` across calls.
struct TextString {
    uint8_t* data = nullptr;  // no terminating NUL
    int32_t length = 0;
    int32_t temp_index = -1;  // entry in the list of temporaries, -1 when permanent
    int32_t store_index = -1; // entry in the list of store strings, -1 when not in the store
    uint32_t capacity = 0;    // bytes reserved in the store (length + gap)
    bool temporary = false;
    bool read_only = false;   // a view over a literal: never written, owned or moved
    bool fixed_length = false;
};

// The runtime's permanent empty string.
extern "C" TextString* empty_text;
