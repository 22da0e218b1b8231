# Shared by the package tests (sourced): counted checks and starting an unpacked RingWatch.
# The sourcing script sets $stage (a throw-away folder) and may set the array "emulator" (the
# command that runs a foreign program) before calling them.
passed=0
failed=0

check() { # check "what" command...
    local what=$1
    shift
    if "$@" >"$stage/last.log" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
        sed 's/^/    /' "$stage/last.log" | head -20
    fi
}

# Starts a RingWatch binary (with its arguments) in a throw-away profile, through the emulator
# when one is set; true when it comes up and keeps running.
starts() {
    local binary=$1 home="$stage/home.$RANDOM"
    shift
    mkdir -p "$home/run" && chmod 700 "$home/run"
    (cd "$home" && XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
        QT_QPA_PLATFORM=offscreen exec ${emulator[@]+"${emulator[@]}"} "$binary" "$@") \
        >"$home/out.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do # 20 s: an emulated start is slow
        [ -f "$home/config/BRINDLEAF/RingWatch.conf" ] && break
        sleep 0.2
    done
    local ok=1
    [ -f "$home/config/BRINDLEAF/RingWatch.conf" ] && kill -0 "$pid" 2>/dev/null && ok=0
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    [ "$ok" = 0 ] || cat "$home/out.log"
    return $ok
}
