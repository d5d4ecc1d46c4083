// The recording stand-ins for glPixelStorei and glBitmap.
#include "fuzz/recording_gl.h"

#include <GL/gl.h>

std::vector<RecordedGlCall> recordedGlCalls;

namespace {

GLint unpackAlignment = 4;

}  // namespace

extern "C" void glPixelStorei(GLenum pname, GLint param) {
    if (pname == GL_UNPACK_ALIGNMENT) unpackAlignment = param;
    recordedGlCalls.push_back(
        {RecordedGlCall::pixelStore, static_cast<int>(pname), param, 0, 0, 0, 0, 0, 0, nullptr, 0});
}

extern "C" void glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                         const GLubyte* bitmap) {
    // Rows as glBitmap reads them under the current unpack alignment.
    const int rowBytes = (width + 7) / 8;
    // Rounds up to a multiple of the alignment: width 9 gives 2 row bytes, hence a stride of 4 at
    // alignment 4 but 2 at alignment 1.
    const int stride = (rowBytes + unpackAlignment - 1) / unpackAlignment * unpackAlignment;
    unsigned sum = 0;
    if (width > 0 && height > 0 && bitmap != nullptr) {
        for (int row = 0; row < height; ++row)
            for (int byte = 0; byte < rowBytes; ++byte) sum += bitmap[row * stride + byte];
    }
    recordedGlCalls.push_back({RecordedGlCall::bitmap, 0, 0, width, height, xorig, yorig, xmove, ymove, bitmap, sum});
}
