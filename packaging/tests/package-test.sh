#!/usr/bin/env bash
# package-test.sh BUILD VERSION: the Debian packages as a user gets them. CPack packs the
# finished build (nothing is compiled); the packages' contents, modes and control fields
# are checked; both are unpacked into a scratch folder, whose unit files must pass
# `systemd-analyze verify` without a word; the maintainer scripts lay out that folder
# (DPKG_ROOT), and the daemons started from it with VELTRA_ROOT pointing at it scan and
# quarantine the EICAR test file (written here) end to end, so every library, plug-in and
# core is found where the packages put it. `cmake --install` below a prefix gives the same
# tree, which runs as well. Every program on the path has its manual page. A fresh
# installation's daemons log no warning about what the packages ship. The engines'
# postinst has a scan server that runs load the engines; the prerm ends the tree's
# daemons (and no other process, not a container's of the same name); an upgrade or a
# reinstall without systemd has the daemons that ran run the new programs. Removal keeps
# the settings, purge removes them. Exit status 77 (skipped) when not run as root: the
# client daemon runs as root only.
set -euo pipefail

build="$(cd "$1" && pwd)"
version="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/package-checks.sh"

work="$(mktemp -d -t veltra-packages-XXXXXX)"
chmod 0755 "$work"
root="$work/root"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # What the maintainer scripts started is no child of this script.
    kill_tree_processes "$work"
    rm -rf "$work"
}
trap cleanup EXIT

step "CPack builds both packages from the build"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(tail -n 30 "$work/cpack.log")"
product="$work/out/veltra-zizadedud_${version}_amd64.deb"
engines="$work/out/veltra-zizadedud-engines_${version}_amd64.deb"
[ -f "$product" ] || fail "no $(basename "$product"): $(ls "$work/out")"
[ -f "$engines" ] || fail "no $(basename "$engines"): $(ls "$work/out")"

step "contents and modes"
check_contents "$product" "$here/product.contents"
check_contents "$engines" "$here/engines.contents"
check_field "$product" Depends 'libpoco.*libssl3|libssl3.*libpoco'
check_field "$product" Depends 'bzip2'
check_field "$product" Depends '(^|, )acl(,|$)'
if [ "${VELTRA_GUI:-ON}" = ON ]; then
    # A font for the Chinese language names of the GUI's settings page.
    check_field "$product" Recommends "^veltra-zizadedud-engines \\(= $version\\), fonts-wqy-microhei \\| fonts-noto-cjk$"
else
    check_field "$product" Recommends "^veltra-zizadedud-engines \\(= $version\\)$"
fi
check_field "$engines" Depends "veltra-zizadedud \\(= $version\\)"
check_field "$engines" Description 'test stand-ins'
check_control_files "$product" "postinst prerm postrm"
check_control_files "$engines" "postinst"

step "unpacked into a scratch folder"
mkdir -p "$root" "$work/control/product" "$work/control/engines"
dpkg-deb -x "$product" "$root"
dpkg-deb -x "$engines" "$root"
dpkg-deb -e "$product" "$work/control/product"
dpkg-deb -e "$engines" "$work/control/engines"
check_libraries "$root" "$build"
check_manual_pages "$root"
if [ "${VELTRA_GUI:-ON}" = ON ]; then
    # In a tree of their own: what the GUI writes there stays out of the root checked below.
    dpkg-deb -x "$product" "$work/gui"
    check_qt_plugins "$work/gui" "$product"
fi

step "systemd-analyze verify of the unit files"
# The units they refer to (sysinit.target, network-online.target, ...) come with systemd,
# as on the machine the packages are installed on.
mkdir -p "$root/usr/lib/systemd"
cp -a /lib/systemd/system "$root/usr/lib/systemd/"
verified="$(cd "$root" && systemd-analyze verify --root="$root" lib/systemd/system/*.service 2>&1)" ||
    fail "systemd-analyze verify failed: $verified"
[ -z "$verified" ] || fail "systemd-analyze verify said: $verified"

step "postinst lays out the root"
DPKG_ROOT="$root" sh "$work/control/product/postinst" configure
DPKG_ROOT="$root" sh "$work/control/engines/postinst" configure
check_layout "$root"

step "the uninstallation purges the installed packages"
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "ii  veltra-zizadedud\\n"\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "$DEBIAN_FRONTEND $*" >"%s"\n' "$work/apt-get.args" >"$work/bin/apt-get"
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get"
PATH="$work/bin:$PATH" "$root/usr/sbin/veltra_uninstall.sh"
[ "$(cat "$work/apt-get.args")" = "noninteractive purge -y veltra-zizadedud" ] ||
    fail "the uninstallation ran apt-get $(cat "$work/apt-get.args")"

step "cmake --install lays out the same installation below a prefix"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 20 "$work/install.log")"
missing="$(comm -23 <(cd "$root" && find . -path ./usr/lib -prune -o -print | sort) \
    <(cd "$prefix" && find . | sort))"
[ -z "$missing" ] || fail "cmake --install lacks what the packages hold: $missing"
check_layout "$prefix"
# shellcheck disable=SC2086 # the names are words
check_identifier_exports "$prefix" ${VELTRA_MACHINE_IDENTIFIER_FUNCTIONS:?}

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the client daemon runs as root only"
    exit 77
fi

step "the daemons of the unpacked packages, then of the installed prefix, scan EICAR end to end"
# Reports are stored every second, so the test waits little.
echo "ReportIntervalSeconds = 1" >>"$root/etc/veltra/avclient.properties"
run_installed "$root" "$work"
echo "ReportIntervalSeconds = 1" >>"$prefix/etc/veltra/avclient.properties"
run_installed "$prefix" "$work"

step "a fresh installation logs no warning about its own data, a damaged signature time its error"
# On a tmpfs in a mount namespace of its own: the on-access daemon protects the mount
# holding the root, which must be the test's alone.
if unshare --mount --propagation private true 2>/dev/null; then
    # shellcheck disable=SC2016 # expanded by the shell in the namespace
    unshare --mount --propagation private bash -c 'source "$1"; work="$2"; pids=(); check_fresh_logs "$3" "$4"' \
        bash "$here/package-checks.sh" "$work" "$product" "$engines" || exit 1
else
    echo "no mount namespace of its own here: not checked"
fi

step "the engines' postinst has a scan server that runs without engines load them"
# The product alone first, as when the engines are installed later.
fresh="$work/fresh"
mkdir -p "$fresh"
dpkg-deb -x "$product" "$fresh"
DPKG_ROOT="$fresh" sh "$work/control/product/postinst" configure
start_daemon "$fresh" /usr/sbin/vlavserver "$work/fresh-server.out" "$fresh/usr/bin/vlavclientc" pid ||
    fail "vlavserver without engines did not start: $(tail -n 20 "$fresh/var/log/veltra/vlavserver.log" 2>/dev/null)"
server=$daemon_pid
pids+=("$server")
engines_of() { installed_env "$1" "$1/usr/bin/vlavclientc" engines | xargs; }
[ -z "$(engines_of "$fresh")" ] || fail "engines before the engines package: $(engines_of "$fresh")"
dpkg-deb -x "$engines" "$fresh"
DPKG_ROOT="$fresh" sh "$work/control/engines/postinst" configure
[ "$(engines_of "$fresh")" = "EngineA EngineB" ] || fail "the running scan server has the engines '$(engines_of "$fresh")'"
status=0
stop_daemon "$server" || status=$?
[ "$status" -eq 0 ] || fail "vlavserver ended with $status"
pids=()

step "without systemd an upgrade or a reinstall has the daemons that ran run the new programs"
# The on-access daemon runs with protection off (the file's switch wins over the client
# daemon's): on it would protect the mount holding the root, which others use.
sed -i '1i UserEnabled = false' "$root/etc/veltra/esclientd.ini"
# A container's client daemon whose program the container's own upgrade replaced: seen
# from here its program is the root's, deleted. No maintainer script may end it.
start_container_decoy "$root" vlavclientd
container=$decoy_pid
container_lives() {
    [ "$(readlink "/proc/$container/exe" 2>/dev/null)" = "$root/usr/sbin/vlavclientd (deleted)" ] ||
        fail "the container's daemon was ended ($1)"
}
maintainer() { # maintainer SCRIPT ARGUMENT...: runs the product's maintainer script below the root
    local script="$1" output
    shift
    output="$(DPKG_ROOT="$root" sh "$work/control/product/$script" "$@" 2>&1)" ||
        fail "$script $* failed: $output"
    echo "$output"
}
all_stopped() {
    local name
    for name in vlavserver VLESClientDaemon vlavclientd vlb2bclientd; do
        [ -z "$(program_pids "$root/usr/sbin/$name")" ] || fail "$name runs: $(program_pids "$root/usr/sbin/$name")"
    done
}
daemons=(vlavserver VLESClientDaemon vlavclientd)

# A reinstall with the three daemons running: prerm stops them, the files are replaced,
# postinst starts them from the new programs.
start_tree_daemons "$root" "${daemons[@]}"
old=("${daemon_pids[@]}")
said="$(maintainer prerm upgrade "$version")"
grep -qx "veltra-zizadedud: stopped ${daemons[*]} until the new version is in place" <<<"$said" ||
    fail "prerm upgrade said: $said"
for pid in "${old[@]}"; do
    ended "$pid" || fail "prerm upgrade left $(readlink "/proc/$pid/exe") running"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "a daemon ended with $status at prerm's SIGTERM"
done
pids=("$decoy_shell" "$container")
replace_files "$product" "$root"
check_restarted "$root" "$(maintainer postinst configure "$version")" "${daemons[@]}"
container_lives "reinstall"

# An upgrade from a version whose prerm left the daemons running: postinst ends those
# that run a replaced program and starts the new ones.
mapfile -t old < <(for name in "${daemons[@]}"; do program_pids "$root/usr/sbin/$name"; done)
replace_files "$product" "$root"
check_restarted "$root" "$(maintainer postinst configure "$version")" "${daemons[@]}"
for pid in "${old[@]}"; do
    ended "$pid" || fail "postinst left $(readlink "/proc/$pid/exe") running"
done
container_lives "upgrade after an older prerm"

# Only the scan server runs: only it is started again.
for name in vlavclientd VLESClientDaemon; do
    pid="$(program_pids "$root/usr/sbin/$name")"
    kill -TERM "$pid"
    wait_until 60 ended "$pid" || fail "$name did not end at SIGTERM"
done
said="$(maintainer prerm upgrade "$version")"
grep -qx "veltra-zizadedud: stopped vlavserver until the new version is in place" <<<"$said" ||
    fail "prerm upgrade said: $said"
replace_files "$product" "$root"
check_restarted "$root" "$(maintainer postinst configure "$version")" vlavserver

# A policy that forbids starting services (policy-rc.d exit 101, as container images
# have it): nothing is started, and postinst says so.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"
maintainer prerm upgrade "$version" >/dev/null
replace_files "$product" "$root"
said="$(maintainer postinst configure "$version")"
[ "$said" = "veltra-zizadedud: policy-rc.d forbids starting services: left vlavserver stopped" ] ||
    fail "postinst under a policy forbidding starts said: $said"
all_stopped
rm -f "$root/usr/sbin/policy-rc.d"
# What was left stopped stays so at the next configuration.
said="$(maintainer postinst configure "$version")"
[ -z "$said" ] || fail "a second postinst said: $said"
all_stopped
container_lives "upgrades"

step "removal ends the daemons of the root, and nothing else"
start_daemon "$root" /usr/sbin/vlavserver "$work/vlavserver.out" "$root/usr/bin/vlavclientc" pid ||
    fail "vlavserver did not start"
server=$daemon_pid
start_daemon "$root" /usr/sbin/vlavclientd "$work/vlavclientd.out" "$root/usr/bin/vlavclient-cli" -v ||
    fail "vlavclientd did not start"
client=$daemon_pid
pids+=("$server" "$client")
# The client daemon runs a program an upgrade has replaced meanwhile.
cp -p "$root/usr/sbin/vlavclientd" "$root/usr/sbin/vlavclientd.new"
mv -f "$root/usr/sbin/vlavclientd.new" "$root/usr/sbin/vlavclientd"
# What must live on: a process that calls itself the scan server, a program of the same
# name elsewhere, and one that a stale pid file of the client daemon names.
mkdir -p "$work/elsewhere"
cp /bin/sleep "$work/elsewhere/vlavserver"
bash -c 'exec -a "$0" sleep 600' "$root/usr/sbin/vlavserver" &
decoys=("$!")
"$work/elsewhere/vlavserver" 600 &
decoys+=("$!")
sleep 600 &
decoys+=("$!")
echo "$!" >"$root/var/run/vlavclientd.pid"
# And the container's client daemon, its program replaced there.
decoys+=("$container")
pids+=("${decoys[@]}")
DPKG_ROOT="$root" sh "$work/control/product/prerm" remove
for daemon in "$server" "$client"; do
    # An ended child stays a zombie until waited for, without a program.
    ! readlink "/proc/$daemon/exe" >/dev/null 2>&1 || fail "prerm left $(readlink "/proc/$daemon/exe") running"
    status=0
    wait "$daemon" || status=$?
    [ "$status" -eq 0 ] || fail "a daemon ended with $status at prerm's SIGTERM"
done
for decoy in "${decoys[@]}"; do
    # A child that ended stays a zombie until waited for: alive is what still has a program.
    ! ended "$decoy" || fail "prerm ended process $decoy, which is not the package's"
    kill -KILL "$decoy"
    wait "$decoy" 2>/dev/null || true
done
pids=()
rm -f "$root/var/run/vlavclientd.pid"

step "removal keeps the settings, purge removes them"
DPKG_ROOT="$root" sh "$work/control/product/postrm" remove
for kept in etc/veltra/vlav.ini etc/veltra/avclient.properties var/lib/bdav usr/local/share/ScanReport.db \
    private/var/veltra/qpath; do
    [ -e "$root/$kept" ] || fail "removal took $kept"
done
DPKG_ROOT="$root" sh "$work/control/product/postrm" purge
for gone in etc/veltra var/log/veltra var/lib/veltra var/lib/bdav usr/local/share/ScanReport.db private; do
    [ ! -e "$root/$gone" ] && [ ! -L "$root/$gone" ] || fail "purge left $gone"
done
[ -z "$(ls -A "$root/var/lib")" ] || fail "purge left $(ls -A "$root/var/lib") in /var/lib"
echo "passed"
