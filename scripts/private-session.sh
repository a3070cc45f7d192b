# Sourced by the scripts that run the recorder on a desktop of their own: a private X server and a
# private sound server whose microphone hears a tone. The caller owns `work` (a scratch folder) and
# `pids` (the array of what it started); stop_private_session ends them, last started first.

# start_private_x SIZE: Xvfb at SIZE (e.g. 1280x720) on a display it picks itself; exports DISPLAY.
start_private_x() {
    exec 3> "$work/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    exec 3>&-
    for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
    [[ -s "$work/display" ]] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    # The server's own key bindings would take keys the recorder's hotkeys want.
    setxkbmap -option srvrkeys:none 2>/dev/null || true
}

# start_private_pulse [LINE...]: PulseAudio with a silent speaker and a 440 Hz tone as the
# microphone, each LINE added to its script; exports what clients need to find it.
start_private_pulse() {
    export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" PULSE_SERVER="unix:$work/pulse.socket"
    mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
    {
        echo "load-module module-native-protocol-unix socket=$work/pulse.socket auth-anonymous=1"
        echo "load-module module-null-sink sink_name=speaker rate=48000 norewinds=1"
        echo "load-module module-null-sink sink_name=microphone rate=44100 norewinds=1"
        echo "load-module module-sine sink=microphone frequency=440"
        local line
        for line in "$@"; do echo "$line"; done
        echo "set-default-sink speaker"
        echo "set-default-source microphone.monitor"
    } > "$work/session.pa"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no -F "$work/session.pa" \
        > "$work/pulse.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -S "$work/pulse.socket" ]] && break; sleep 0.1; done
    [[ -S "$work/pulse.socket" ]] || { echo "PulseAudio did not start: $(cat "$work/pulse.log")" >&2; return 1; }
}

# stop_private_session: ends everything in `pids`, last started first.
stop_private_session() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
}
