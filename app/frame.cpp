// The loop step, the start-up OpenGL state and the frame drawing.
#include "app/frame.h"

#include "text/bitmap_font.h"

#include <GL/gl.h>

LoopState StepLoop(const LoopState& state, std::string_view key) {
    LoopState next = state;
    if (key == escapeKey || key == quitKey || key == closeRequestKey) {
        next.running = false;
    } else if (key == upKey) {
        next.position = (state.position + 1) % state.count;
    } else if (key == downKey) {
        // Adding count keeps the left operand non-negative, so Down from 0 wraps to count - 1.
        next.position = (state.count + state.position - 1) % state.count;
    }
    return next;
}

void SetUpGlState(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the height and top is 0, so y grows downward; near 5 and far -5, in that order.
    glOrtho(0.0, static_cast<double>(width), static_cast<double>(height), 0.0, 5.0, -5.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void DrawFrame(const LoopState& state) {
    glClear(GL_COLOR_BUFFER_BIT);
    // The raster position latches the current colour, so the colour comes first.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glRasterPos2f(textX, textY);
    DrawBitmapText(greeting, state.FontOrder[static_cast<std::size_t>(state.position)]);
}
