# Sourced by the main job and the package test: runs the programs of an installed tree
# (cmake --install, or the packages unpacked) under that tree as VELTRA_ROOT, with a clean
# environment, so that they find their libraries, plug-ins and settings only where the
# installation put them.

# The programs get none of the caller's environment but this and VELTRA_ROOT.
clean_env=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="${HOME:-/root}" LANG=C.UTF-8)

# installed_env ROOT COMMAND...: runs COMMAND with the installation's environment.
installed_env() {
    local root="$1"
    shift
    "${clean_env[@]}" VELTRA_ROOT="$root" "$@"
}

# start_background ROOT PROGRAM OUT: starts ROOT/PROGRAM in the background with the
# installation's environment (output into OUT) and sets daemon_pid to its process id
# (env replaces itself with the program, so signals reach the program itself).
start_background() {
    "${clean_env[@]}" VELTRA_ROOT="$1" "$1$2" >"$3" 2>&1 &
    daemon_pid=$!
}

# The waits below are measured with monotonic_seconds.
source "$(dirname "${BASH_SOURCE[0]}")/clock.sh"

# start_daemon ROOT PROGRAM OUT PROBE...: starts ROOT/PROGRAM in the background (output
# into OUT), waits up to 60 s until the command PROBE (run in the installation's
# environment) succeeds, and sets daemon_pid.
start_daemon() {
    local root="$1" program="$2" out="$3"
    shift 3
    start_background "$root" "$program" "$out"
    local deadline=$(($(monotonic_seconds) + 60))
    while [ "$(monotonic_seconds)" -lt "$deadline" ]; do
        if ! kill -0 "$daemon_pid" 2>/dev/null; then
            echo "$program ended early:" >&2
            tail -n 20 "$out" >&2
            return 1
        fi
        # Another process's socket: there is nothing to be woken by, so poll.
        if installed_env "$root" "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    echo "$program did not answer within 60 s" >&2
    return 1
}

# stop_daemon PID: SIGTERM, then the exit status (124 when it did not end within 60 s).
stop_daemon() {
    local pid="$1" deadline=$(($(monotonic_seconds) + 60))
    kill -TERM "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null && [ "$(monotonic_seconds)" -lt "$deadline" ]; do
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        return 124
    fi
    local status=0
    wait "$pid" || status=$?
    return "$status"
}

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; false after SECONDS.
wait_until() {
    local deadline=$(($(monotonic_seconds) + $1))
    shift
    while ! "$@"; do
        [ "$(monotonic_seconds)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# write_eicar FILE: the EICAR test file, written at run time (kept in two halves so that
# no file of the project holds the whole test string).
write_eicar() {
    printf '%s%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$' 'EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' >"$1"
}
