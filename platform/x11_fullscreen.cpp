// The RandR mode switch and the full-screen window marks. The screen keeps its size: only the
// monitor's CRTC changes mode, so the desktop's layout is left as it was and comes back whole.
#include "platform/x11_platform.h"

#include <X11/Xatom.h>

#include <string_view>

namespace {

// Serves both as an extension name and as an output-name prefix. XQueryExtension needs the
// terminating zero, which data() has here because the view covers a whole string literal.
constexpr std::string_view xwaylandName = "XWAYLAND";

// XWayland names its outputs XWAYLAND0, XWAYLAND1, ..., and newer ones announce an extension.
bool UnderXwayland(Display* display, XRRScreenResources* resources) {
    int opcode = 0, eventBase = 0, errorBase = 0;
    // Presence alone decides; the three codes are required by the call and go unused.
    if (XQueryExtension(display, xwaylandName.data(), &opcode, &eventBase, &errorBase)) return true;
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (output == nullptr) continue;
        // Compared before the free below, since the view points into the output's own memory. A
        // prefix match accepts XWAYLAND0 as well as XWAYLAND12.
        const bool xwayland =
            std::string_view(output->name, static_cast<std::size_t>(output->nameLen)).starts_with(xwaylandName);
        XRRFreeOutputInfo(output);
        if (xwayland) return true;
    }
    return false;
}

// The result points into `resources`, so it must not be used after XRRFreeScreenResources. Null
// means the id is not in the list, as with None for a CRTC that is off.
const XRRModeInfo* FindModeInfo(XRRScreenResources* resources, RRMode mode) {
    for (int i = 0; i < resources->nmode; ++i)
        if (resources->modes[i].id == mode) return &resources->modes[i];
    return nullptr;
}

// The CRTC showing the monitor under the pointer; else the primary output's; else the first lit.
RRCrtc ChooseCrtc(Display* display, Window root, XRRScreenResources* resources) {
    Window rootReturn = 0, childReturn = 0;
    // Starting at -1 keeps the pointer outside a monitor placed at 0,0 if the query fills nothing
    // in; the choice then falls to the primary output.
    int pointerX = -1, pointerY = -1, windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(display, root, &rootReturn, &childReturn, &pointerX, &pointerY, &windowX, &windowY, &mask);
    RRCrtc underPointer = None, firstLit = None;
    for (int i = 0; i < resources->ncrtc && underPointer == None; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc == nullptr) continue;
        // A CRTC without a mode or outputs shows nothing, so it can be neither the pointer's
        // monitor nor the fallback.
        if (crtc->mode != None && crtc->noutput > 0) {
            if (firstLit == None) firstLit = resources->crtcs[i];
            // The right and bottom edges are exclusive: with monitors 1920 wide at x 0 and x 1920,
            // a pointer at 1920 belongs to the second alone.
            if (pointerX >= crtc->x && pointerX < crtc->x + static_cast<int>(crtc->width) && pointerY >= crtc->y &&
                pointerY < crtc->y + static_cast<int>(crtc->height))
                underPointer = resources->crtcs[i];
        }
        XRRFreeCrtcInfo(crtc);
    }
    if (underPointer != None) return underPointer;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary != None) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary);
        RRCrtc crtc = output != nullptr ? output->crtc : None;
        if (output != nullptr) XRRFreeOutputInfo(output);
        // A primary output that is connected but off has no CRTC, and the first lit one is used
        // instead.
        if (crtc != None) return crtc;
    }
    return firstLit;
}

bool OutputOffers(XRROutputInfo* output, RRMode mode) {
    for (int i = 0; i < output->nmode; ++i)
        if (output->modes[i] == mode) return true;
    return false;
}

// A width x height mode offered by every output of the CRTC, in the first output's order (its
// preferred modes first); interlaced and double-scanned modes are passed over.
RRMode ChooseMode(Display* display, XRRScreenResources* resources, const XRRCrtcInfo& crtc, int width, int height) {
    std::vector<XRROutputInfo*> outputs;
    for (int i = 0; i < crtc.noutput; ++i)
        if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, crtc.outputs[i])) outputs.push_back(output);
    RRMode chosen = None;
    if (!outputs.empty()) {
        // A mode common to all outputs must be in the first one's list, so walking that list is
        // enough. If it holds 640x480 as ids 70 and 71 and a second output offers just 71, 70 is
        // rejected and 71 chosen.
        for (int i = 0; i < outputs[0]->nmode && chosen == None; ++i) {
            const RRMode candidate = outputs[0]->modes[i];
            // Outputs list modes by id alone; size and flags come from the screen's resources.
            const XRRModeInfo* info = FindModeInfo(resources, candidate);
            if (info == nullptr || static_cast<int>(info->width) != width || static_cast<int>(info->height) != height ||
                (info->modeFlags & (RR_Interlace | RR_DoubleScan)) != 0)
                continue;
            bool everywhere = true;
            for (XRROutputInfo* output : outputs) everywhere = everywhere && OutputOffers(output, candidate);
            if (everywhere) chosen = candidate;
        }
    }
    for (XRROutputInfo* output : outputs) XRRFreeOutputInfo(output);
    return chosen;
}

bool RandrWithCrtcs(Display* display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // CRTC requests arrived with RandR 1.2, so 1.1 is refused while 1.2 and 2.0 pass. The version
    // is asked for only once the extension is known to exist.
    return XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 2));
}

}  // namespace

bool X11SwitchMonitorMode(Display* display, Window root, int width, int height, X11ModeSwitch& modeSwitch) {
    // Reset first, so that after a failure RestoreMonitorMode finds nothing to undo. A record of a
    // switch still in force must be restored before it is passed in again, or the original mode is
    // lost.
    modeSwitch = X11ModeSwitch{};
    if (!RandrWithCrtcs(display)) return false;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) return false;
    bool done = false;
    // None, whether from XWayland or from no lit CRTC, leaves `crtc` null, and the function
    // returns false after freeing the resources.
    const RRCrtc crtcId = UnderXwayland(display, resources) ? None : ChooseCrtc(display, root, resources);
    XRRCrtcInfo* crtc = crtcId != None ? XRRGetCrtcInfo(display, resources, crtcId) : nullptr;
    if (crtc != nullptr) {
        const XRRModeInfo* current = FindModeInfo(resources, crtc->mode);
        // A mode's size is given before rotation: a 1920x1080 mode turned by 90 degrees shows
        // 1080x1920, so equal numbers do not mean the wanted picture. Such a monitor goes on to
        // the switch below.
        const bool axesSwapped = (crtc->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
        if (current != nullptr && !axesSwapped && static_cast<int>(current->width) == width &&
            static_cast<int>(current->height) == height) {
            // The position is recorded even though `switched` stays false, so the caller learns
            // where the monitor lies.
            modeSwitch.x = crtc->x;
            modeSwitch.y = crtc->y;
            done = true;
        } else if (const RRMode mode = ChooseMode(display, resources, *crtc, width, height); mode != None) {
            // Unrotated, so that the monitor shows width x height the right way round.
            const Status status = XRRSetCrtcConfig(display, resources, crtcId, CurrentTime, crtc->x, crtc->y, mode,
                                                   RR_Rotate_0, crtc->outputs, crtc->noutput);
            if (status == RRSetConfigSuccess) {
                modeSwitch.switched = true;
                modeSwitch.crtc = crtcId;
                // `crtc` was read before the request and still describes the old configuration,
                // which is what restoring needs.
                modeSwitch.originalMode = crtc->mode;
                modeSwitch.originalRotation = crtc->rotation;
                modeSwitch.x = crtc->x;
                modeSwitch.y = crtc->y;
                // Copied, because the CRTC's own array is freed below.
                modeSwitch.outputs.assign(crtc->outputs, crtc->outputs + crtc->noutput);
                done = true;
            }
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return done;
}

void X11RestoreMonitorMode(Display* display, Window root, X11ModeSwitch& modeSwitch) {
    if (!modeSwitch.switched) return;
    // Fetched anew: the request carries the configuration's timestamp, which the server checks.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources != nullptr) {
        // Position and outputs are those the switch kept; mode and rotation are the ones it
        // replaced.
        XRRSetCrtcConfig(display, resources, modeSwitch.crtc, CurrentTime, modeSwitch.x, modeSwitch.y,
                         modeSwitch.originalMode, modeSwitch.originalRotation, modeSwitch.outputs.data(),
                         static_cast<int>(modeSwitch.outputs.size()));
        XRRFreeScreenResources(resources);
    }
    // Clearing the record makes a second call do nothing.
    modeSwitch = X11ModeSwitch{};
}

void X11MarkWindowFullScreen(Display* display, Window window, bool windowManagerRunning) {
    if (windowManagerRunning) {
        // NOTE: EWMH 1.5 _NET_WM_STATE: set before mapping, the window manager applies it on map.
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        // An Atom is as wide as a long, the unit Xlib expects for format-32 data, so its address
        // can be passed directly as one element.
        const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&fullScreen), 1);
    } else {
        XSetWindowAttributes attributes{};
        // The server consults this flag when the window is mapped, so it too must be set before
        // mapping. The mask below names this one attribute, and the zeroed others are ignored.
        attributes.override_redirect = True;
        XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
    }
}
