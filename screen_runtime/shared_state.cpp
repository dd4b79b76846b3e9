// The state the runtime's threads share; who touches what is in the header.
#include "shared_state.h"

std::atomic<int32_t> event_pending{0};
std::atomic<int32_t> pending_error{0};
std::atomic<uint8_t> suspend_program{0};
std::atomic<uint8_t> stop_program{0};
std::atomic<uint8_t> close_program{0};

std::atomic<uint32_t> shutdown_ack{0};
// One second by default: after that shut_down_process ends the process even if a thread has not
// answered.
std::atomic<uint32_t> shutdown_ack_limit_ms{1000};

std::atomic<bool> window_closed{false};
std::atomic<bool> window_exists{false};
std::atomic<bool> framebuffer_objects_supported{false};

std::atomic<ScreenImage*> display_page{nullptr};
DisplayLock display_lock;
// Clear until start_main_loop_thread, so a mode change before then never waits for the builder.
std::atomic<bool> display_started{false};
std::atomic<bool> automatic_display{true};
// Set at the start, so the first frame is built whole.
std::atomic<bool> full_frame_requested{true};

std::string runtime_command_line;
