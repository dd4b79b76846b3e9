// The closing prompt: end_program.
#include "keyboard.h"
#include "pages.h"
#include "platform/platform.h"
#include "process_end.h"
#include "screen_runtime.h"
#include "shared_state.h"
#include "text_string.h"

void end_program() {
    // This runtime opens no files, so there are none to close.
    write_page = display_page.load();
    // The displayed page becomes the write page, so the prompt goes to the last text row of the
    // page the user sees.
    const int32_t rows = write_page->text_rows();
    set_text_viewport(rows, rows, 1);
    print_text(empty_text, 1);
    {
        static const char prompt[] = "Press any key to continue";
        // Temporary strings made while printing the prompt are released back to this mark.
        uint32_t mark = temp_string_count();
        print_text(text_from_literal_len(prompt, sizeof prompt - 1), 0);
        release_temp_strings(mark, 0);
    }
    while (take_key()) platform::Sleep(0);
    automatic_display.store(true, std::memory_order_relaxed);
    // Polls every 100 ms; a stop request halts the thread without a key.
    for (;;) {
        platform::Sleep(100);
        if (stop_program.load(std::memory_order_relaxed)) halt_program_thread();
        if (take_key()) break;
    }
    close_program.store(1, std::memory_order_relaxed);
    halt_program_thread();
}
