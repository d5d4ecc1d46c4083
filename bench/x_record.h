// Counting the X requests and replies of one client from outside it, through the server's RECORD
// extension, and cutting the stream into frames at each request that carries a frame's pixels to
// the window. Nothing in the watched client changes.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <string>
#include <vector>

// One recorded item of the client's stream, in order.
struct RecordedItem {
    bool fromClient = false;  // a request; else a reply or an error from the server
    int major = 0;            // request opcode, or 0 for an error, 1 for a reply
    int minor = 0;            // an extension request's minor opcode
};

// A recording of one client; the control and data connections are the recorder's own.
struct XRecording {
    Display* control = nullptr;
    Display* data = nullptr;
    unsigned long context = 0;
    std::vector<RecordedItem> items;
    std::map<int, std::string> extensions;  // major opcode to extension name
};

// Starts recording every request of the client that owns `clientResource` (a window of it), and
// the replies and errors sent to it. False when the server offers no RECORD.
bool StartRecording(XRecording& recording, const std::string& displayName, XID clientResource);

// Takes in what the server has recorded so far; call it often while recording.
void PollRecording(XRecording& recording);

// Ends the recording and closes its connections; the items stay.
void StopRecording(XRecording& recording);

// What one frame cost the client: requests by name, and "replies" and "errors" received.
using FrameTraffic = std::map<std::string, int>;

// The stream cut after each frame-carrying request (PutImage, ShmPutImage, PresentPixmap, DRI2
// SwapBuffers); the part before the first and after the last are left out, so every frame holds
// exactly one such request.
std::vector<FrameTraffic> TrafficPerFrame(const XRecording& recording);

// "GetGeometry", "MIT-SHM 3 (ShmPutImage)", "GLX 5"...
std::string RequestName(const XRecording& recording, int major, int minor);

// "GetGeometry 1, MIT-SHM 3 (ShmPutImage) 1, replies 2"
std::string DescribeTraffic(const FrameTraffic& traffic);
