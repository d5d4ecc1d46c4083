// The gl* functions the program calls, answered by the rasteriser on the web back end's frame;
// the page has no OpenGL of its own for them, and WebGL has no raster position or bitmaps.
#include "platform/web_platform.h"

#include <GL/gl.h>

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) { WebRasterViewport(web.gl, x, y, width, height); }
void glMatrixMode(GLenum mode) { WebRasterMatrixMode(web.gl, mode); }
void glLoadIdentity() { WebRasterLoadIdentity(web.gl); }
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearVal, GLdouble farVal) {
    WebRasterOrtho(web.gl, left, right, bottom, top, nearVal, farVal);
}
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    WebRasterClearColor(web.gl, red, green, blue, alpha);
}
void glShadeModel(GLenum mode) { WebRasterShadeModel(web.gl, mode); }
void glDisable(GLenum capability) { WebRasterDisable(web.gl, capability); }
void glHint(GLenum target, GLenum mode) { WebRasterHint(web.gl, target, mode); }
void glClear(GLbitfield mask) { WebRasterClear(web.gl, mask); }
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    WebRasterColor4f(web.gl, red, green, blue, alpha);
}
void glRasterPos2f(GLfloat x, GLfloat y) { WebRasterPos2f(web.gl, x, y); }
void glPixelStorei(GLenum name, GLint value) { WebRasterPixelStorei(web.gl, name, value); }
void glBitmap(GLsizei width, GLsizei height, GLfloat xOrigin, GLfloat yOrigin, GLfloat xMove, GLfloat yMove,
              const GLubyte* bitmap) {
    WebRasterBitmap(web.gl, width, height, xOrigin, yOrigin, xMove, yMove, bitmap);
}
