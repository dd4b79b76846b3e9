// A test build of the display probe on an OpenGL that makes no texture: each
// texture it is asked for is asked of the real one with a width below 0,
// which it refuses.
#include <GL/gl.h>
#include <dlfcn.h>

extern "C" void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei, GLsizei, GLint border,
                             GLenum format, GLenum type, const void* pixels) {
    static const auto real = reinterpret_cast<decltype(&glTexImage2D)>(dlsym(RTLD_NEXT, "glTexImage2D"));
    real(target, level, internal_format, -1, 1, border, format, type, pixels);
}
