// The software rasteriser behind the web back end's gl* calls: matrices and the projection in
// single precision as OpenGL implementations keep them, the raster position's transformation,
// clip test and viewport mapping, and glBitmap's unpacking and fragments.
#include "platform/web_raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// GL_MAX_VIEWPORT_DIMS of this implementation: a viewport asks for no more than this.
constexpr int maxViewportSize = 16384;

// GL implementations round the raster position down to a pixel only after adding a little, so
// that a position that the transformation leaves a hair below a whole number (205.99998 for 206)
// still lands on it. The figure is the one the native test holds against Mesa.
constexpr float rasterNudge = 1.0e-4f;

constexpr WebMatrix identityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

WebMatrix* CurrentMatrix(WebRaster& raster) {
    switch (raster.matrixMode) {
        case GL_MODELVIEW: return &raster.modelview;
        case GL_PROJECTION: return &raster.projection;
        default: return &raster.texture;
    }
}

// a * b, both column-major: b applied first, as glMultMatrix does with the current matrix a.
WebMatrix Multiply(const WebMatrix& a, const WebMatrix& b) {
    WebMatrix product{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[static_cast<std::size_t>(k * 4 + row)] * b[static_cast<std::size_t>(column * 4 + k)];
            product[static_cast<std::size_t>(column * 4 + row)] = sum;
        }
    }
    return product;
}

std::array<float, 4> Transform(const WebMatrix& m, const std::array<float, 4>& v) {
    std::array<float, 4> out{};
    for (std::size_t row = 0; row < 4; ++row)
        out[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    return out;
}

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

WebColour Clamped(const WebColour& colour) {
    return WebColour{Clamp01(colour.red), Clamp01(colour.green), Clamp01(colour.blue), Clamp01(colour.alpha)};
}

// A colour component of [0, 1] in 8 bits, to the nearest step; a product halfway between two
// steps (0.7 gives 178.5 in single precision) goes to the even one, as Mesa's conversion does.
std::uint8_t ToByte(float component) { return static_cast<std::uint8_t>(std::nearbyint(component * 255.0f)); }

std::array<std::uint8_t, 4> ToBytes(const WebColour& colour) {
    return {ToByte(colour.red), ToByte(colour.green), ToByte(colour.blue), ToByte(colour.alpha)};
}

}  // namespace

WebRaster NewWebRaster(int width, int height) {
    WebRaster raster;
    raster.width = width;
    raster.height = height;
    raster.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    raster.viewportWidth = width;
    raster.viewportHeight = height;
    raster.modelview = identityMatrix;
    raster.projection = identityMatrix;
    raster.texture = identityMatrix;
    return raster;
}

void WebRasterViewport(WebRaster& raster, GLint x, GLint y, GLsizei width, GLsizei height) {
    if (width < 0 || height < 0) return;
    raster.viewportX = x;
    raster.viewportY = y;
    raster.viewportWidth = std::min(width, maxViewportSize);
    raster.viewportHeight = std::min(height, maxViewportSize);
}

void WebRasterMatrixMode(WebRaster& raster, GLenum mode) {
    if (mode == GL_MODELVIEW || mode == GL_PROJECTION || mode == GL_TEXTURE) raster.matrixMode = mode;
}

void WebRasterLoadIdentity(WebRaster& raster) { *CurrentMatrix(raster) = identityMatrix; }

void WebRasterOrtho(WebRaster& raster, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearVal,
                    GLdouble farVal) {
    if (left == right || bottom == top || nearVal == farVal) return;
    const auto l = static_cast<float>(left), r = static_cast<float>(right);
    const auto b = static_cast<float>(bottom), t = static_cast<float>(top);
    const auto n = static_cast<float>(nearVal), f = static_cast<float>(farVal);
    WebMatrix ortho{};
    ortho[0] = 2.0f / (r - l);
    ortho[5] = 2.0f / (t - b);
    ortho[10] = -2.0f / (f - n);
    ortho[12] = -(r + l) / (r - l);
    ortho[13] = -(t + b) / (t - b);
    ortho[14] = -(f + n) / (f - n);
    ortho[15] = 1.0f;
    WebMatrix& current = *CurrentMatrix(raster);
    current = Multiply(current, ortho);
}

void WebRasterClearColor(WebRaster& raster, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    raster.clearColour = Clamped(WebColour{red, green, blue, alpha});
}

void WebRasterShadeModel(WebRaster& raster, GLenum mode) {
    if (mode == GL_FLAT || mode == GL_SMOOTH) raster.shadeModel = mode;
}

// Every capability that could touch a clear or a bitmap's fragments starts disabled, except
// dithering, which this rasteriser never does (OpenGL leaves it to the implementation): turning
// any of them off changes nothing here.
void WebRasterDisable(WebRaster&, GLenum) {}

// Hints choose between equally correct results; none applies to clears and bitmaps.
void WebRasterHint(WebRaster&, GLenum, GLenum) {}

void WebRasterClear(WebRaster& raster, GLbitfield mask) {
    constexpr GLbitfield buffers =
        GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT;
    if ((mask & ~buffers) != 0) return;
    // The frame has colour only; a clear fills the whole window, whatever the viewport.
    if ((mask & GL_COLOR_BUFFER_BIT) == 0) return;
    const std::array<std::uint8_t, 4> bytes = ToBytes(raster.clearColour);
    for (std::size_t i = 0; i < raster.pixels.size(); i += 4) std::copy(bytes.begin(), bytes.end(), &raster.pixels[i]);
}

void WebRasterColor4f(WebRaster& raster, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    raster.currentColour = WebColour{red, green, blue, alpha};
}

void WebRasterPos2f(WebRaster& raster, GLfloat x, GLfloat y) {
    const std::array<float, 4> eye = Transform(raster.modelview, {x, y, 0.0f, 1.0f});
    const std::array<float, 4> clip = Transform(raster.projection, eye);
    const float w = clip[3];
    // Inside the clip volume, its faces included; anywhere else the position is invalid and
    // bitmaps draw nothing until it is set again.
    for (std::size_t i = 0; i < 3; ++i) {
        if (clip[i] > w || clip[i] < -w) {
            raster.rasterValid = false;
            return;
        }
    }
    const float inverseW = 1.0f / w;
    const float halfWidth = static_cast<float>(raster.viewportWidth) / 2.0f;
    const float halfHeight = static_cast<float>(raster.viewportHeight) / 2.0f;
    raster.rasterX = clip[0] * inverseW * halfWidth + (static_cast<float>(raster.viewportX) + halfWidth);
    raster.rasterY = clip[1] * inverseW * halfHeight + (static_cast<float>(raster.viewportY) + halfHeight);
    // Depth range [0, 1].
    raster.rasterZ = clip[2] * inverseW * 0.5f + 0.5f;
    raster.rasterColour = Clamped(raster.currentColour);
    raster.rasterValid = true;
}

void WebRasterPixelStorei(WebRaster& raster, GLenum name, GLint value) {
    switch (name) {
        case GL_UNPACK_ALIGNMENT:
            if (value == 1 || value == 2 || value == 4 || value == 8) raster.unpackAlignment = value;
            return;
        case GL_UNPACK_ROW_LENGTH:
            if (value >= 0) raster.unpackRowLength = value;
            return;
        case GL_UNPACK_SKIP_ROWS:
            if (value >= 0) raster.unpackSkipRows = value;
            return;
        case GL_UNPACK_SKIP_PIXELS:
            if (value >= 0) raster.unpackSkipPixels = value;
            return;
        case GL_UNPACK_LSB_FIRST: raster.unpackLsbFirst = value != 0; return;
        // Byte swapping has no effect on bitmaps, and packing only on reads, which are not offered.
        default: return;
    }
}

void WebRasterBitmap(WebRaster& raster, GLsizei width, GLsizei height, GLfloat xOrigin, GLfloat yOrigin, GLfloat xMove,
                     GLfloat yMove, const GLubyte* bitmap) {
    if (width < 0 || height < 0 || !raster.rasterValid) return;
    if (bitmap != nullptr) {
        const int left = static_cast<int>(std::floor(raster.rasterX + rasterNudge - xOrigin));
        const int bottom = static_cast<int>(std::floor(raster.rasterY + rasterNudge - yOrigin));
        // Rows of l bits padded to a multiple of the alignment in bytes; the row length, when set,
        // stands in for the width.
        const int rowBits = raster.unpackRowLength > 0 ? raster.unpackRowLength : width;
        const int alignmentBits = 8 * raster.unpackAlignment;
        const auto rowBytes =
            static_cast<std::size_t>(raster.unpackAlignment * ((rowBits + alignmentBits - 1) / alignmentBits));
        const std::array<std::uint8_t, 4> colour = ToBytes(raster.rasterColour);
        for (int j = 0; j < height; ++j) {
            const int y = bottom + j;
            if (y < 0 || y >= raster.height) continue;
            const GLubyte* row = bitmap + static_cast<std::size_t>(raster.unpackSkipRows + j) * rowBytes;
            for (int i = 0; i < width; ++i) {
                const int x = left + i;
                if (x < 0 || x >= raster.width) continue;
                // Fragments outside the window are discarded; the viewport does not clip them.
                const int bit = raster.unpackSkipPixels + i;
                const std::uint8_t byte = row[bit / 8];
                const int mask = raster.unpackLsbFirst ? 1 << (bit % 8) : 0x80 >> (bit % 8);
                if ((byte & mask) == 0) continue;
                std::copy(colour.begin(), colour.end(), &raster.pixels[WebPixelOffset(raster, x, y)]);
            }
        }
    }
    raster.rasterX += xMove;
    raster.rasterY += yMove;
}
