// The RECORD client: one context for one client's requests, replies and errors, read back
// asynchronously on a connection of its own.
#include "bench/x_record.h"

#include <X11/Xproto.h>
#include <X11/extensions/record.h>

namespace {

// Core request names by opcode, 1 to 127; index 0 is unused.
// clang-format off
const char* const coreRequestNames[] = {
    "",
    "CreateWindow", "ChangeWindowAttributes", "GetWindowAttributes", "DestroyWindow", "DestroySubwindows",
    "ChangeSaveSet", "ReparentWindow", "MapWindow", "MapSubwindows", "UnmapWindow", "UnmapSubwindows",
    "ConfigureWindow", "CirculateWindow", "GetGeometry", "QueryTree", "InternAtom", "GetAtomName",
    "ChangeProperty", "DeleteProperty", "GetProperty", "ListProperties", "SetSelectionOwner",
    "GetSelectionOwner", "ConvertSelection", "SendEvent", "GrabPointer", "UngrabPointer", "GrabButton",
    "UngrabButton", "ChangeActivePointerGrab", "GrabKeyboard", "UngrabKeyboard", "GrabKey", "UngrabKey",
    "AllowEvents", "GrabServer", "UngrabServer", "QueryPointer", "GetMotionEvents", "TranslateCoords",
    "WarpPointer", "SetInputFocus", "GetInputFocus", "QueryKeymap", "OpenFont", "CloseFont", "QueryFont",
    "QueryTextExtents", "ListFonts", "ListFontsWithInfo", "SetFontPath", "GetFontPath", "CreatePixmap",
    "FreePixmap", "CreateGC", "ChangeGC", "CopyGC", "SetDashes", "SetClipRectangles", "FreeGC", "ClearArea",
    "CopyArea", "CopyPlane", "PolyPoint", "PolyLine", "PolySegment", "PolyRectangle", "PolyArc", "FillPoly",
    "PolyFillRectangle", "PolyFillArc", "PutImage", "GetImage", "PolyText8", "PolyText16", "ImageText8",
    "ImageText16", "CreateColormap", "FreeColormap", "CopyColormapAndFree", "InstallColormap",
    "UninstallColormap", "ListInstalledColormaps", "AllocColor", "AllocNamedColor", "AllocColorCells",
    "AllocColorPlanes", "FreeColors", "StoreColors", "StoreNamedColor", "QueryColors", "LookupColor",
    "CreateCursor", "CreateGlyphCursor", "FreeCursor", "RecolorCursor", "QueryBestSize", "QueryExtension",
    "ListExtensions", "ChangeKeyboardMapping", "GetKeyboardMapping", "ChangeKeyboardControl",
    "GetKeyboardControl", "Bell", "ChangePointerControl", "GetPointerControl", "SetScreenSaver",
    "GetScreenSaver", "ChangeHosts", "ListHosts", "SetAccessControl", "SetCloseDownMode", "KillClient",
    "RotateProperties", "ForceScreenSaver", "SetPointerMapping", "GetPointerMapping", "SetModifierMapping",
    "GetModifierMapping", "", "", "", "", "", "", "", "NoOperation",
};
// clang-format on
constexpr int coreRequestCount = static_cast<int>(sizeof coreRequestNames / sizeof coreRequestNames[0]);

// Extension requests worth a name here: the ones that put pixels on the window.
struct KnownRequest {
    // Matched by name because the server assigns extension major opcodes, so they can differ
    // between servers; only the minor opcodes are fixed by each extension.
    const char* extension;
    int minor;
    const char* name;
    // True where the request ends a frame in TrafficPerFrame. ShmGetImage is named for the report
    // but reads pixels back, so it must not cut the stream.
    bool carriesFrame;
};

// clang-format off
const KnownRequest KnownRequests[] = {
    {"MIT-SHM", 3, "ShmPutImage", true},
    {"MIT-SHM", 4, "ShmGetImage", false},
    {"Present", 1, "PresentPixmap", true},
    {"DRI2", 8, "SwapBuffers", true},
    {"DRI2", 6, "CopyRegion", true},
};
// clang-format on

void Intercept(XPointer closure, XRecordInterceptData* intercepted) {
    // The closure is the XRecording that StartRecording passed in, so that object must stay at the
    // same address until StopRecording has returned.
    auto& recording = *reinterpret_cast<XRecording*>(closure);
    const bool request = intercepted->category == XRecordFromClient;
    const bool fromServer = intercepted->category == XRecordFromServer;
    // The start and end markers of a recording have other categories and are skipped. data_len
    // counts four-byte units, so a nonzero length is enough to read bytes[0] and bytes[1].
    if ((request || fromServer) && intercepted->data != nullptr && intercepted->data_len > 0) {
        const unsigned char* bytes = intercepted->data;
        RecordedItem item;
        item.fromClient = request;
        // The first byte of a request is its major opcode; from the server it is 0 for an error
        // and 1 for a reply, which is how TrafficPerFrame tells them apart.
        item.major = bytes[0];
        item.minor = request ? bytes[1] : 0;
        recording.items.push_back(item);
    }
    // The callback owns every intercepted block, including those it ignores, so the free stays
    // outside the condition.
    XRecordFreeData(intercepted);
}

// XListExtensions gives names only, so each is queried again for its major opcode. The resulting
// map lets RequestName and CarriesFrame turn a recorded opcode back into an extension.
void ReadExtensionNames(XRecording& recording) {
    int count = 0;
    char** names = XListExtensions(recording.control, &count);
    for (int i = 0; i < count; ++i) {
        int major = 0, event = 0, error = 0;
        if (XQueryExtension(recording.control, names[i], &major, &event, &error))
            recording.extensions[major] = names[i];
    }
    if (names != nullptr) XFreeExtensionList(names);
}

}  // namespace

// Uses two connections: control creates and ends the context, while data is given over to the
// recorded stream. Each failure path goes through StopRecording, which accepts a half-filled
// recording.
bool StartRecording(XRecording& recording, const std::string& displayName, XID clientResource) {
    recording.control = XOpenDisplay(displayName.c_str());
    recording.data = XOpenDisplay(displayName.c_str());
    int major = 0, minor = 0;
    if (recording.control == nullptr || recording.data == nullptr ||
        !XRecordQueryVersion(recording.control, &major, &minor)) {
        StopRecording(recording);
        return false;
    }
    ReadExtensionNames(recording);

    XRecordRange* range = XRecordAllocRange();
    // Core requests use major opcodes 1 to 127 and extensions 128 to 255, so the two request
    // ranges together cover every request. The event ranges stay at zero and select nothing.
    range->core_requests.first = 1;
    range->core_requests.last = 127;
    range->core_replies.first = 1;
    range->core_replies.last = 127;
    range->ext_requests.ext_major.first = 128;
    range->ext_requests.ext_major.last = 255;
    range->ext_requests.ext_minor.first = 0;
    range->ext_requests.ext_minor.last = 255;
    range->ext_replies = range->ext_requests;
    range->errors.first = 0;
    range->errors.last = 255;
    XRecordClientSpec client = clientResource;
    recording.context = XRecordCreateContext(recording.control, 0, &client, 1, &range, 1);
    XFree(range);
    // Requests on separate connections have no order between them. This round trip makes sure the
    // context exists before the data connection asks to enable it.
    XSync(recording.control, False);
    if (recording.context == 0 || !XRecordEnableContextAsync(recording.data, recording.context, Intercept,
                                                             reinterpret_cast<XPointer>(&recording))) {
        StopRecording(recording);
        return false;
    }
    return true;
}

void PollRecording(XRecording& recording) {
    // Handles what has already arrived without waiting for more, running Intercept for each item.
    // The null check makes a poll after StopRecording harmless.
    if (recording.data != nullptr) XRecordProcessReplies(recording.data);
}

// Also serves as the cleanup for a failed start, so each handle is tested on its own. Resetting
// them at the end makes a second call do nothing.
void StopRecording(XRecording& recording) {
    if (recording.control != nullptr && recording.context != 0) {
        // Disabling goes through control, since data is occupied by the running recording. The
        // sync makes the server act on it before the data connection is drained for the last time.
        XRecordDisableContext(recording.control, recording.context);
        XSync(recording.control, False);
        // The end of the context arrives on the data connection after everything recorded.
        if (recording.data != nullptr) {
            XSync(recording.data, False);
            XRecordProcessReplies(recording.data);
        }
        XRecordFreeContext(recording.control, recording.context);
        XSync(recording.control, False);
    }
    if (recording.data != nullptr) XCloseDisplay(recording.data);
    if (recording.control != nullptr) XCloseDisplay(recording.control);
    recording.control = nullptr;
    recording.data = nullptr;
    recording.context = 0;
}

// Core opcodes without a name, such as 120, become "core 120". An extension request always shows
// its minor opcode: with MIT-SHM at major 130, the pair 130 and 3 gives "MIT-SHM 3 (ShmPutImage)",
// and an unmapped major 140 with minor 2 gives "extension 140 2".
std::string RequestName(const XRecording& recording, int major, int minor) {
    if (major > 0 && major < coreRequestCount && coreRequestNames[major][0] != '\0') return coreRequestNames[major];
    if (major < 128) return "core " + std::to_string(major);
    const auto extension = recording.extensions.find(major);
    const std::string extensionName =
        extension == recording.extensions.end() ? "extension " + std::to_string(major) : extension->second;
    std::string name = extensionName + " " + std::to_string(minor);
    for (const KnownRequest& known : KnownRequests)
        if (extensionName == known.extension && minor == known.minor) name += std::string(" (") + known.name + ")";
    return name;
}

namespace {

bool CarriesFrame(const XRecording& recording, const RecordedItem& item) {
    if (!item.fromClient) return false;
    // Core PutImage is decided by the major opcode alone; for a core request the recorded minor is
    // just the second byte of the request, not an opcode.
    if (item.major == X_PutImage) return true;
    const auto extension = recording.extensions.find(item.major);
    if (extension == recording.extensions.end()) return false;
    for (const KnownRequest& known : KnownRequests)
        if (known.carriesFrame && extension->second == known.extension && item.minor == known.minor) return true;
    return false;
}

}  // namespace

// For the stream GetGeometry, PutImage, GetGeometry, reply, PutImage, reply, the result is one
// frame: GetGeometry 1, PutImage 1, replies 1. Fewer than two frame-carrying requests give an
// empty result.
std::vector<FrameTraffic> TrafficPerFrame(const XRecording& recording) {
    std::vector<FrameTraffic> frames;
    bool started = false;
    FrameTraffic current;
    for (const RecordedItem& item : recording.items) {
        if (item.fromClient)
            ++current[RequestName(recording, item.major, item.minor)];
        else
            ++current[item.major == X_Reply ? "replies" : item.major == X_Error ? "errors" : "events"];
        // The item is counted before the cut, so the frame-carrying request belongs to the frame
        // it ends. A reply recorded after the cut counts toward the next frame, even if it answers
        // an earlier request.
        if (CarriesFrame(recording, item)) {
            // The first cut only discards the partial stretch before it, for example the client's
            // setup requests.
            if (started) frames.push_back(current);
            started = true;
            current.clear();
        }
    }
    return frames;
}

// Entries come out in the map's key order, sorted by name rather than by time, so equal traffic
// always gives equal text.
std::string DescribeTraffic(const FrameTraffic& traffic) {
    std::string text;
    for (const auto& [name, count] : traffic) {
        if (!text.empty()) text += ", ";
        text += name + " " + std::to_string(count);
    }
    return text.empty() ? "nothing" : text;
}
