// The window on an OpenGL without non-power-of-two textures, and what its
// smoothed presentation shows, for the screenshot tests.
#pragma once

#include <cmath>
#include <cstdlib>

#include "x11_session.h"

namespace x11_session {

// While it lives, programs started get Mesa's OpenGL 1.1 with no
// non-power-of-two textures.
struct OpenGl11WithoutNonPowerOfTwoTextures {
    OpenGl11WithoutNonPowerOfTwoTextures() {
        setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_non_power_of_two", 1);
        setenv("MESA_GL_VERSION_OVERRIDE", "1.1", 1);
    }
    ~OpenGl11WithoutNonPowerOfTwoTextures() {
        unsetenv("MESA_EXTENSION_OVERRIDE");
        unsetenv("MESA_GL_VERSION_OVERRIDE");
    }
};

// Compares the screen with a frame of fw x fh pixels stretched over the
// window and smoothed: each screen pixel the bilinear blend of the four frame
// pixels round its centre, the frame's edge pixels going on past its edges.
// A channel may be off by `tolerance` (the renderer's weights are rounded).
// Returns the number of wrong pixels.
inline long compare_smoothed_screen(Window window, int fw, int fh, const std::function<uint32_t(int, int)>& expected,
                                    int tolerance, std::string* first_fault) {
    const Geometry g = geometry(window);
    const int sw = DisplayWidth(server.x, 0), sh = DisplayHeight(server.x, 0);
    if (g.width <= 0 || g.height <= 0) return -1;
    XImage* image = XGetImage(server.x, DefaultRootWindow(server.x), 0, 0, sw, sh, AllPlanes, ZPixmap);
    if (!image) return -1;
    // The two frame pixels either side of a screen pixel's centre along one
    // axis, and the weight of the second.
    struct Span {
        int first, second;
        double weight;
    };
    const auto span = [](int screen, int start, int screen_size, int frame_size) {
        const double at = (screen + 0.5 - start) * frame_size / screen_size - 0.5;
        const int below = static_cast<int>(std::floor(at));
        return Span{std::clamp(below, 0, frame_size - 1), std::clamp(below + 1, 0, frame_size - 1), at - below};
    };
    long faults = 0;
    for (int y = std::max(g.y, 0); y < std::min(g.y + g.height, sh); ++y) {
        const Span v = span(y, g.y, g.height, fh);
        for (int x = std::max(g.x, 0); x < std::min(g.x + g.width, sw); ++x) {
            const Span u = span(x, g.x, g.width, fw);
            const uint32_t corners[4] = {expected(u.first, v.first), expected(u.second, v.first),
                                         expected(u.first, v.second), expected(u.second, v.second)};
            const uint32_t got = XGetPixel(image, x, y) & 0xFFFFFF;
            uint32_t want = 0;
            bool wrong = false;
            for (int shift = 0; shift < 24; shift += 8) {
                const auto channel = [&](int i) { return static_cast<double>((corners[i] >> shift) & 0xFF); };
                const double top = channel(0) + (channel(1) - channel(0)) * u.weight;
                const double bottom = channel(2) + (channel(3) - channel(2)) * u.weight;
                const long blend = std::lround(top + (bottom - top) * v.weight);
                want |= static_cast<uint32_t>(blend) << shift;
                wrong = wrong || std::abs(static_cast<long>((got >> shift) & 0xFF) - blend) > tolerance;
            }
            if (wrong && faults++ == 0 && first_fault) {
                char text[128];
                std::snprintf(text, sizeof text, "screen (%d, %d): %06x, want %06x", x, y, got, want);
                *first_fault = text;
            }
        }
    }
    XDestroyImage(image);
    return faults;
}

}  // namespace x11_session
