# A private X server with a window manager, as on a desktop, for the shell scripts that run the
# program. Sourced; start_x_session sets DISPLAY, x_session_pids lists what stop_x_session ends.

x_session_pids=()

# Starts Xvfb (1280 x 720 x 24) and openbox, and waits until openbox manages the screen.
start_x_session() {
    local display_pipe number
    exec {display_pipe}<> <(:)
    Xvfb -displayfd "$display_pipe" -noreset -nolisten tcp -screen 0 1280x720x24 > /dev/null 2>&1 &
    x_session_pids+=($!)
    read -r -t 10 -u "$display_pipe" number || { echo "x-session: Xvfb did not start" >&2; return 1; }
    exec {display_pipe}<&-
    export DISPLAY=:$number
    openbox --sm-disable > /dev/null 2>&1 &
    x_session_pids=($! "${x_session_pids[@]}")
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "x-session: openbox did not start" >&2
    return 1
}

# Ends the window manager, then the server.
stop_x_session() {
    local pid
    for pid in "${x_session_pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${x_session_pids[@]}"; do wait "$pid" 2> /dev/null || true; done
    x_session_pids=()
}
