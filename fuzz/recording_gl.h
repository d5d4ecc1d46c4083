// A stand-in for the two OpenGL calls DrawBitmapText makes, linked in place of the real library's:
// each call is recorded with its arguments, and every byte of each bitmap is read, so that the
// address checker sees a glyph read past its storage.
#pragma once

#include <cstdint>
#include <vector>

struct RecordedGlCall {
    enum Kind { pixelStore, bitmap } kind;
    int pname, param;   // pixelStore
    int width, height;  // bitmap
    float xorig, yorig, xmove, ymove;
    const std::uint8_t* bitmapData;
    unsigned bitmapSum;  // of the bytes glBitmap would read
};

extern std::vector<RecordedGlCall> recordedGlCalls;
