# The package's daemons where no systemd runs them (all of them in a container, or a
# daemon started by hand): how prerm and postinst find, end and start them. The build
# puts this text into both scripts in place of their line "#DAEMONS#" (a maintainer
# script has to stand on its own). `root` is the installation's root as the scripts set
# it from DPKG_ROOT ("" for "/").

# In the order of their units: each starts after the ones before it and stops before
# them. The client daemon and the agent store what they hold at a stop and get 60 s for
# it, the others 30 s (the units' TimeoutStopSec).
daemons="vlavserver VLESClientDaemon vlavclientd vlb2bclientd"
daemons_reversed="vlb2bclientd vlavclientd VLESClientDaemon vlavserver"
stop_seconds() {
    case "$1" in
    vlavclientd | vlb2bclientd) echo 60 ;;
    *) echo 30 ;;
    esac
}

# Which daemons an upgrade stopped and postinst starts again (names, one a line). It
# lives with the sockets, so a reboot in between forgets it as it forgets the daemons.
stopped_record="$root/var/run/veltra/stopped-for-upgrade"

# The root folders a process of the package runs in: this system's "/" and, below
# DPKG_ROOT, also that root (a tree installed there runs its daemons with the system's
# root, or chrooted into it). A process of another mount namespace with a root of its
# own, as in a container, is never the package's, whatever its programs are called.
own_roots="$(stat -L -c %d:%i / 2>/dev/null || true)"
if [ -n "${DPKG_ROOT:-}" ]; then
    own_roots="$own_roots $(stat -L -c %d:%i "$DPKG_ROOT/" 2>/dev/null || true)"
fi

# in_own_root PID: true when process PID has one of those roots (same device and inode).
in_own_root() {
    process_root="$(stat -L -c %d:%i "/proc/$1/root" 2>/dev/null)" || return 1
    for own in $own_roots; do
        [ "$process_root" != "$own" ] || return 0
    done
    return 1
}

# runs PID PROGRAM [replaced]: true when process PID, in one of the package's roots, runs
# the package's program PROGRAM: its /proc/PID/exe is that very file (same device and
# inode) or, when the program was replaced or removed meanwhile, names it as deleted;
# with "replaced" only the latter. So neither a process that only calls itself so, nor a
# copy of the program elsewhere or in a container, nor a pid file is ever taken for a
# daemon of the package.
runs() {
    in_own_root "$1" || return 1
    exe="$(readlink "/proc/$1/exe" 2>/dev/null)" || return 1
    if [ "$exe" = "$2 (deleted)" ]; then
        return 0
    fi
    [ "${3:-}" != replaced ] && [ "$exe" = "$2" ] &&
        [ "$(stat -L -c %d:%i "/proc/$1/exe" 2>/dev/null)" = "$(stat -c %d:%i "$2" 2>/dev/null)" ]
}

# stop NAME [replaced]: ends every process of the program /usr/sbin/NAME below the root
# (with "replaced" only those that run a replaced program), whether or not it keeps a
# pid file (the scan server and the on-access daemon keep none): SIGTERM, up to the
# unit's stop time-out for it to end, then SIGKILL. Every process is checked again
# before each signal. Sets `signalled` to the number of processes it found.
stop() {
    program="$root/usr/sbin/$1"
    seconds="$(stop_seconds "$1")"
    running=""
    signalled=0
    for exe in $(find /proc -mindepth 2 -maxdepth 2 -path '/proc/[0-9]*/exe' -lname "*/$1*" 2>/dev/null); do
        pid="${exe#/proc/}"
        pid="${pid%/exe}"
        if [ "$pid" != "$$" ] && runs "$pid" "$program" "${2:-}"; then
            kill -TERM "$pid" 2>/dev/null || true
            running="$running $pid"
            signalled=$((signalled + 1))
        fi
    done
    tenths=$((seconds * 10))
    while [ -n "$running" ]; do
        left=""
        for pid in $running; do
            if runs "$pid" "$program"; then
                left="$left $pid"
            fi
        done
        running="$left"
        if [ -z "$running" ] || [ "$tenths" -le 0 ]; then
            break
        fi
        sleep 0.1
        tenths=$((tenths - 1))
    done
    for pid in $running; do
        echo "veltra-zizadedud: $1 ($pid) did not end within $seconds s: killed" >&2
        kill -KILL "$pid" 2>/dev/null || true
    done
}

# start_forbidden NAME: true when the system's policy (policy-rc.d below the root, exit
# status 101, as container images have it) forbids starting NAME's unit.
start_forbidden() {
    policy="$root/usr/sbin/policy-rc.d"
    [ -x "$policy" ] || return 1
    verdict=0
    "$policy" "$1.service" start >/dev/null 2>&1 || verdict=$?
    [ "$verdict" -eq 101 ]
}

# start NAME: starts /usr/sbin/NAME of the root as its unit would: in a session of its
# own, in "/", with no terminal, standard streams on /dev/null, no other descriptor of
# the package manager's, umask 022 and only the unit's environment (systemd's PATH; below
# DPKG_ROOT also VELTRA_ROOT, which the programs of a tree other than "/" need).
# start-stop-daemon's own check whether the program runs already would take any process
# whose program reads as that path, deleted or not, one in a container too, and then
# start nothing; the caller has made the check that counts (stop), so start-stop-daemon
# checks a process id that no process has: 4194304, the kernel's limit (PID_MAX_LIMIT),
# is above every one.
start() {
    set -- "$root/usr/sbin/$1" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    if [ -n "$root" ]; then
        set -- "$@" "VELTRA_ROOT=$root"
    fi
    program="$1"
    shift
    env -i "$@" start-stop-daemon --start --quiet --pid 4194304 --background --chdir / --umask 022 \
        --startas "$program" >/dev/null 2>&1
}

# restart_stopped: starts, in the units' order, the daemons an upgrade stopped (prerm's
# record) and those still running a program the upgrade replaced (left by the prerm of
# an older version, which did not stop them: they are ended first), and says which it
# started and which it left stopped. The agent starts only on a managed machine, as its
# unit's condition has it.
restart_stopped() {
    wanted=""
    for name in $daemons_reversed; do
        stop "$name" replaced
        if [ "$signalled" -gt 0 ] ||
            { [ -f "$stopped_record" ] && grep -qx "$name" "$stopped_record" 2>/dev/null; }; then
            wanted="$name $wanted"
        fi
    done
    rm -f "$stopped_record" 2>/dev/null || true
    started=""
    forbidden=""
    failed=""
    for name in $daemons; do
        case " $wanted " in
        *" $name "*) ;;
        *) continue ;;
        esac
        if [ "$name" = vlb2bclientd ] && [ ! -e "$root/etc/veltra/hqs.cfg" ]; then
            continue
        fi
        if start_forbidden "$name"; then
            forbidden="$forbidden $name"
        elif command -v start-stop-daemon >/dev/null 2>&1 && start "$name"; then
            started="$started $name"
        else
            failed="$failed $name"
        fi
    done
    if [ -n "$started" ]; then
        echo "veltra-zizadedud: restarted$started"
    fi
    if [ -n "$forbidden" ]; then
        echo "veltra-zizadedud: policy-rc.d forbids starting services: left$forbidden stopped"
    fi
    if [ -n "$failed" ]; then
        echo "veltra-zizadedud: could not start$failed: start them by hand" >&2
    fi
}
