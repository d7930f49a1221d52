#!/usr/bin/env bash
# The main job: sets up the machine, builds the programs, installs the product into a
# temporary installation root exactly as its Debian packages lay it out (cmake --install
# runs the packages' install rules and postinst steps below that root) and runs it there:
# the scan server, the client daemon and, as root where fanotify works, the on-access
# daemon on a private tmpfs; an on-demand scan with vlavclient-cli that quarantines the
# EICAR test file (written at run time) and the report row stored for it; an on-access
# block of a freshly written EICAR file. Nothing outside the root is touched; the root
# (and its tmpfs, in a mount namespace of its own) goes away at the end.
set -euo pipefail
source "$(dirname "$0")/env.sh"
source "$(dirname "$0")/installed.sh"
cd "$VELTRA_SRC"

if [ "${1:-}" != --demo ]; then
    bash scripts/setup.sh
    bash scripts/build.sh default
    root="$(mktemp -d -t veltra-demo-XXXXXX)"
    trap 'rm -rf "$root"' EXIT
    # The on-access daemon marks the mount holding the root: that must be a tmpfs of
    # the demo's own, in a mount namespace of its own, never a mount others use.
    if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
        unshare --mount --propagation private bash "$0" --demo "$root" private
    else
        bash "$0" --demo "$root" shared
    fi
    exit 0
fi

root="$2"
namespace="$3"
started=$(monotonic_seconds)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT
if [ "$namespace" = private ]; then
    mount -t tmpfs -o size=1g,mode=0755 veltra-demo "$root"
fi
chmod 0755 "$root"

echo "== installing the product below $root (as its packages lay it out)"
cmake --install build/default --prefix "$root" >/dev/null
for folder in usr/sbin usr/bin opt/veltra/bin opt/veltra/lib lib/systemd/system etc/veltra var/lib/bdav/ \
    var/lib/veltra/vlav/; do
    echo "  /$folder: $(cd "$root/$folder" && printf '%s ' *)"
done
# Reports are stored every second instead of every 5, so the demo waits little.
echo "ReportIntervalSeconds = 1" >>"$root/etc/veltra/avclient.properties"
cli="$root/usr/bin/vlavclient-cli"
db="file:$root/usr/local/share/ScanReport.db?mode=ro"
report() { # report FILE: the stored report rows of FILE
    sqlite3 -header -column "$db" "SELECT ProfileID, Date, FileName, VirusName, QuarFile FROM ScanReport
        WHERE FileName = '$1'" 2>/dev/null
}
has_report() { [ -n "$(report "$1")" ]; }

echo "== starting vlavserver"
start_daemon "$root" /usr/sbin/vlavserver "$root/vlavserver.out" "$root/usr/bin/vlavclientc" pid
server=$daemon_pid
pids+=("$server")
echo "vlavserver runs as process $server, engines: $(installed_env "$root" "$root/usr/bin/vlavclientc" engines | tr '\n' ' ')"

sample="$root/home/demo/sample"
mkdir -p "$sample/documents"
echo "A clean text file." >"$sample/readme.txt"
printf 'id,value\n1,42\n' >"$sample/documents/data.csv"
write_eicar "$sample/eicar.com"

if [ "$(id -u)" -ne 0 ]; then
    echo "== not root: the client daemon and on-access protection run as root only; a scan without them"
    installed_env "$root" "$cli" "$sample" || true
    status=0
    stop_daemon "$server" || status=$?
    pids=()
    echo "vlavserver exit status: $status"
    exit "$status"
fi

echo "== starting vlavclientd"
start_daemon "$root" /usr/sbin/vlavclientd "$root/vlavclientd.out" "$cli" -v
client=$daemon_pid
pids+=("$client")
echo "vlavclientd runs as process $client, $(installed_env "$root" "$cli" -v)"

echo "== on-demand scan: vlavclient-cli --action=quarantine $sample"
installed_env "$root" "$cli" --action=quarantine "$sample"
if wait_until 30 test ! -e "$sample/eicar.com"; then
    echo "$sample/eicar.com is gone; the quarantine holds:"
    ls -l "$root/private/var/veltra/qpath" | sed 's/^/  /'
else
    echo "$sample/eicar.com was NOT moved to the quarantine"
fi
if wait_until 30 has_report "$sample/eicar.com"; then
    echo "its report row in ScanReport.db:"
    report "$sample/eicar.com" | sed 's/^/  /'
else
    echo "NO report row of $sample/eicar.com in ScanReport.db"
fi

echo "== on-access protection"
onaccess=""
onaccess_log="$root/var/log/veltra/VLESClientDaemon.log"
if [ "$namespace" != private ]; then
    echo "not started: it needs root and a mount namespace of its own (a tmpfs there is all it may mark)"
else
    start_background "$root" /usr/sbin/VLESClientDaemon "$root/VLESClientDaemon.out"
    onaccess=$daemon_pid
    pids+=("$onaccess")
    if ! wait_until 30 grep -qs "Real Time Protection is now enabled" "$onaccess_log"; then
        echo "not available here (no fanotify permission events?): protection did not start"
        tail -n 5 "$onaccess_log" "$root/VLESClientDaemon.out" 2>/dev/null | sed 's/^/  /'
    else
        echo "VLESClientDaemon runs as process $onaccess and protects the mount holding $root"
        fresh="$sample/fresh.com"
        write_eicar "$fresh"
        echo "\$ cat $fresh"
        if cat "$fresh" >/dev/null; then
            echo "NOT refused"
        fi
        if wait_until 30 has_report "$fresh"; then
            echo "the on-access detection, as stored in ScanReport.db:"
            report "$fresh" | sed 's/^/  /'
        else
            echo "NO report row of $fresh in ScanReport.db"
        fi
    fi
fi

echo "== stopping the daemons with SIGTERM"
status=0
stop() { # stop NAME PID
    local code=0
    stop_daemon "$2" || code=$?
    echo "$1 exit status: $code"
    [ "$code" -eq 0 ] || status=1
}
[ -z "$onaccess" ] || stop VLESClientDaemon "$onaccess"
stop vlavclientd "$client"
stop vlavserver "$server"
pids=()
echo "== done in $(($(monotonic_seconds) - started)) s after the build"
exit "$status"
