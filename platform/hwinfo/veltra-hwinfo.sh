#!/bin/sh
# Hardware-information script of the installation (Linux layout: /usr/sbin/veltra-hwinfo.sh).
# The client daemon runs it as root when a user asks for the machine's facts for support
# ("SYSTEMINFO"). It collects the kernel, operating-system, processor, memory, disk and
# DMI facts of the machine into one folder "veltrahwinfo" and writes that folder as a
# bzip2-compressed tar archive (--output-file), or copies its files into a new folder
# (--output-directory).
#
#   veltra-hwinfo.sh --userdir HOME (--output-file FILE | --output-directory FOLDER)
#
# HOME is the requesting user's home folder; it is recorded, nothing is read from it.
# Exit codes: 0 written, 64 bad arguments, 70 the archive could not be written.
set -eu

userdir=""
output=""
mode=""
while [ $# -gt 0 ]; do
    case "$1" in
    --userdir) [ $# -ge 2 ] || exit 64; userdir=$2; shift 2 ;;
    --output-file) [ $# -ge 2 ] || exit 64; output=$2; mode=file; shift 2 ;;
    --output-directory) [ $# -ge 2 ] || exit 64; output=$2; mode=folder; shift 2 ;;
    *) echo "veltra-hwinfo: unknown argument $1" >&2; exit 64 ;;
    esac
done
if [ -z "$output" ] || [ -e "$output" ] || [ -L "$output" ]; then
    echo "usage: veltra-hwinfo.sh --userdir HOME (--output-file FILE | --output-directory FOLDER), FILE new" >&2
    exit 64
fi

work=$(mktemp -d "$(dirname "$output")/.veltrahwinfo.XXXXXX") || exit 70
trap 'rm -rf "$work"' EXIT
facts="$work/veltrahwinfo"
mkdir "$facts"

# Each fact in a file of its own; a fact this machine lacks leaves its file empty.
collect() {
    name=$1
    shift
    "$@" >"$facts/$name" 2>/dev/null || true
}
collect request.txt printf 'userdir: %s\ncollected: %s\n' "$userdir" "$(date -u +%Y-%m-%dT%H:%M:%SZ)"
collect uname.txt uname -a
collect os-release.txt cat /etc/os-release
collect cpuinfo.txt cat /proc/cpuinfo
collect meminfo.txt cat /proc/meminfo
collect uptime.txt cat /proc/uptime
collect mounts.txt cat /proc/mounts
collect disks.txt df -P
for field in sys_vendor product_name product_version product_serial product_uuid board_vendor board_name bios_vendor bios_version bios_date; do
    [ -r "/sys/class/dmi/id/$field" ] && printf '%s: %s\n' "$field" "$(cat "/sys/class/dmi/id/$field" 2>/dev/null)" >>"$facts/dmi.txt"
done
touch "$facts/dmi.txt"

if [ "$mode" = file ]; then
    tar -cjf "$output" -C "$work" veltrahwinfo || exit 70
else
    mkdir "$output" && cp "$facts"/* "$output"/ || exit 70
fi
