// Where a message box puts its text and buttons, for the measures of its
// font.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::message_box_layout {

// The box's measures, in pixels.
constexpr int margin = 16;              // all round, and between the text and the buttons
constexpr int button_gap = 12;          // between two buttons
constexpr int button_min_width = 72;
constexpr int button_padding_x = 24;    // beside the widest label, both sides together
constexpr int button_padding_y = 12;    // above and below a label, together
constexpr int content_min_width = 200;  // text or buttons, whichever is wider
constexpr int focus_mark_inset = 3;     // the focused button's dotted frame, inside its border

struct Button {
    const char* label;
    int answer;
    int x, y, width, height;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// In the box's own coordinates; the text's lines start at (text_x, text_y),
// the top of the first line, one line_height apart.
struct Layout {
    std::vector<std::string> lines;
    std::vector<Button> buttons;  // left to right, the first focused as the box opens
    int ascent = 0, line_height = 0;
    int text_x = 0, text_y = 0;
    int width = 0, height = 0;
};

struct FontMeasures {
    std::function<int(const std::string&)> text_width;
    int ascent, descent;
};

// Yes and No, or OK alone.
Layout lay_out(const FontMeasures& font, const char* text, bool yes_no);

}  // namespace platform::message_box_layout
