# Private X servers for the shell scripts that run the program, with a window manager as on a
# desktop where they want one, and the one way to end the program as a user does. Sourced;
# x_session_pids lists what stop_x_session ends.

x_session_pids=()

# Starts Xvfb (1280 x 720 x 24, with the further options given) on a free display; sets
# x_server_display (":N") and x_server_pid. Several may run at once.
start_x_server() {
    local display_pipe number
    exec {display_pipe}<> <(:)
    Xvfb -displayfd "$display_pipe" -noreset -nolisten tcp -screen 0 1280x720x24 "$@" > /dev/null 2>&1 &
    x_server_pid=$!
    x_session_pids+=("$x_server_pid")
    if ! read -r -t 10 -u "$display_pipe" number; then
        exec {display_pipe}<&-
        echo "x-session: Xvfb did not start" >&2
        return 1
    fi
    exec {display_pipe}<&-
    x_server_display=:$number
}

# Starts Xvfb and openbox, sets DISPLAY, and waits until openbox manages the screen.
start_x_session() {
    start_x_server || return 1
    export DISPLAY=$x_server_display
    openbox --sm-disable > /dev/null 2>&1 &
    x_session_pids=($! "${x_session_pids[@]}")
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "x-session: openbox did not start" >&2
    return 1
}

# Ends the window manager, then the servers; a stopped server is woken first, or it could not end.
stop_x_session() {
    local pid
    for pid in "${x_session_pids[@]}"; do kill -CONT "$pid" 2> /dev/null || true; kill "$pid" 2> /dev/null || true; done
    for pid in "${x_session_pids[@]}"; do wait "$pid" 2> /dev/null || true; done
    x_session_pids=()
}

# Types q into WINDOW (without one, into the window that has the focus), then waits up to five
# seconds for PID, a child of this shell, to end, and fails unless it ended with status 0.
# Usage: end_with_q PID [WINDOW]
end_with_q() {
    local pid=$1 status=0
    if [ $# -ge 2 ]; then
        xdotool key --window "$2" q
    else
        xdotool key --clearmodifiers q
    fi
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2> /dev/null; then
        echo "x-session: the program did not end on q" >&2
        return 1
    fi
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "x-session: the program ended with status $status" >&2
        return 1
    fi
}
