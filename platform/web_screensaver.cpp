// The screen saver in a web page: a screen wake lock, which the browser drops whenever the page is
// hidden and which is therefore asked for again each time the page is shown again.
#include "platform/web_platform.h"

#include <emscripten.h>

namespace {

// clang-format off

// A refused request (a hidden page, a policy of the page's host) leaves the saver as it was.
EM_JS(void, WebRequestWakeLock, (), {
    const held = Module['webWakeLock'] = Module['webWakeLock'] || {sentinel: null, onVisible: null};
    const request = () => {
        if (!navigator.wakeLock || document.visibilityState !== 'visible') return;
        navigator.wakeLock.request('screen').then(sentinel => {
            if (Module['webWakeLock'] === held) held.sentinel = sentinel; else sentinel.release();
        }, () => {});
    };
    held.onVisible = () => { if (document.visibilityState === 'visible') request(); };
    document.addEventListener('visibilitychange', held.onVisible);
    request();
});

EM_JS(void, WebReleaseWakeLock, (), {
    const held = Module['webWakeLock'];
    if (!held) return;
    delete Module['webWakeLock'];
    document.removeEventListener('visibilitychange', held.onVisible);
    if (held.sentinel) held.sentinel.release();
});

// clang-format on

}  // namespace

void WebHoldOffScreenSaver() { WebRequestWakeLock(); }

void WebRestoreScreenSaver() { WebReleaseWakeLock(); }
