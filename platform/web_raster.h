// The web back end's OpenGL: a software rasteriser of exactly the fixed-function calls the program
// makes (viewport, matrices, orthographic projection, clear, colour, raster position, unpack
// state, bitmaps), following OpenGL 1.1 for each, into an RGBA frame of 8 bits a channel. Plain
// C++ with no system calls, so that the native test run holds it against Mesa pixel for pixel;
// web_gl.cpp turns the gl* entry points into these operations in the browser.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <vector>

// Column-major, as OpenGL keeps its matrices.
using WebMatrix = std::array<float, 16>;

struct WebColour {
    float red;
    float green;
    float blue;
    float alpha;
};

struct WebRaster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, TOP row first (the canvas's order), width * height * 4

    // The initial state OpenGL gives a context whose window is width x height.
    int viewportX = 0;
    int viewportY = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
    GLenum matrixMode = GL_MODELVIEW;
    WebMatrix modelview{};
    WebMatrix projection{};
    WebMatrix texture{};  // kept apart so that calls in GL_TEXTURE mode touch neither of the others
    WebColour clearColour{0.0f, 0.0f, 0.0f, 0.0f};
    WebColour currentColour{1.0f, 1.0f, 1.0f, 1.0f};
    GLenum shadeModel = GL_SMOOTH;

    // The current raster position in window coordinates, its colour latched when it was set.
    bool rasterValid = true;
    float rasterX = 0.0f;
    float rasterY = 0.0f;
    float rasterZ = 0.0f;
    WebColour rasterColour{1.0f, 1.0f, 1.0f, 1.0f};

    // Pixel-store state that governs how glBitmap reads its rows.
    int unpackAlignment = 4;
    int unpackRowLength = 0;
    int unpackSkipRows = 0;
    int unpackSkipPixels = 0;
    bool unpackLsbFirst = false;
};

// A context's state at creation for a window of width x height, the frame black and transparent
// as a fresh window's contents are undefined.
WebRaster NewWebRaster(int width, int height);

// The frame's byte offset of window pixel (x, y), y counted from the bottom as OpenGL counts it.
inline std::size_t WebPixelOffset(const WebRaster& raster, int x, int y) {
    return (static_cast<std::size_t>(raster.height - 1 - y) * static_cast<std::size_t>(raster.width) +
            static_cast<std::size_t>(x)) *
           4;
}

// The operations, each as OpenGL 1.1 defines its gl* namesake, the context being `raster`. Calls
// that OpenGL would answer with an error change nothing.
void WebRasterViewport(WebRaster& raster, GLint x, GLint y, GLsizei width, GLsizei height);
void WebRasterMatrixMode(WebRaster& raster, GLenum mode);
void WebRasterLoadIdentity(WebRaster& raster);
void WebRasterOrtho(WebRaster& raster, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearVal,
                    GLdouble farVal);
void WebRasterClearColor(WebRaster& raster, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void WebRasterShadeModel(WebRaster& raster, GLenum mode);
void WebRasterDisable(WebRaster& raster, GLenum capability);
void WebRasterHint(WebRaster& raster, GLenum target, GLenum mode);
void WebRasterClear(WebRaster& raster, GLbitfield mask);
void WebRasterColor4f(WebRaster& raster, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void WebRasterPos2f(WebRaster& raster, GLfloat x, GLfloat y);
void WebRasterPixelStorei(WebRaster& raster, GLenum name, GLint value);
void WebRasterBitmap(WebRaster& raster, GLsizei width, GLsizei height, GLfloat xOrigin, GLfloat yOrigin, GLfloat xMove,
                     GLfloat yMove, const GLubyte* bitmap);
