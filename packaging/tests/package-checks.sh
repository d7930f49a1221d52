# Sourced by package-test.sh: the checks of the packages and of a root they were unpacked
# and set up in.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/installed.sh"

checks_started=$(monotonic_seconds)
step() { echo "== $1 ($(($(monotonic_seconds) - checks_started)) s)"; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# check_contents DEB LIST: the package holds exactly the files, links and folders of
# LIST ("<mode> <path>" lines as `dpkg-deb -c` shows them; "#" starts a comment; with
# VELTRA_GUI=OFF the lines marked "gui" are left out), all owned by root.
check_contents() {
    local deb="$1" list="$2" gui="${VELTRA_GUI:-ON}"
    local actual expected
    # A path may hold blanks: it is all that follows the fifth field (or the mode).
    actual="$(dpkg-deb -c "$deb" | awk '{ path = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ +/, "", path)
                                           if ($2 != "root/root") print "OWNER " $2 " " path; print $1 " " path }' |
        sed 's/ -> .*//' | sort)"
    expected="$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' -e 's/[[:space:]]*$//' "$list" |
        awk -v gui="$gui" '{ line = $0; if ($1 == "gui") { if (gui != "ON") next; sub(/^gui +/, "", line) }
                             mode = line; sub(/ .*/, "", mode); sub(/^[^ ]+ +/, "", line); print mode " " line }' | sort)"
    local difference
    difference="$(diff <(echo "$expected") <(echo "$actual") || true)"
    [ -z "$difference" ] || fail "$(basename "$deb") differs from $(basename "$list") (< expected, > packed):
$difference"
}

# check_field DEB FIELD REGEX: the control field matches the extended regular expression.
check_field() {
    local value
    value="$(dpkg-deb -f "$1" "$2")"
    grep -Eq "$3" <<<"$value" || fail "$(basename "$1") $2: '$value' does not match '$3'"
}

# check_control_files DEB "NAMES": the maintainer scripts are there, executable, and
# pass `sh -n`.
check_control_files() {
    local folder
    folder="$(mktemp -d)"
    dpkg-deb -e "$1" "$folder"
    for name in $2; do
        [ -x "$folder/$name" ] || fail "$(basename "$1") has no executable $name"
        sh -n "$folder/$name" || fail "$(basename "$1") $name does not parse"
    done
    rm -rf "$folder"
}

# check_libraries ROOT BUILD: every program and library below ROOT finds its libraries
# there or on the system (no LD_LIBRARY_PATH), and no run path leads into BUILD or to
# any absolute folder.
check_libraries() {
    local root="$1" build="$2" count=0
    while IFS= read -r -d '' file; do
        head -c 4 "$file" | grep -q 'ELF' || continue
        count=$((count + 1))
        local runpath
        runpath="$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')"
        case "$runpath" in
        *"$build"* | /* | *:/*) fail "${file#"$root"} has the run path $runpath" ;;
        esac
        local missing
        missing="$(env -u LD_LIBRARY_PATH ldd "$file" 2>&1 | grep 'not found' || true)"
        [ -z "$missing" ] || fail "${file#"$root"} misses libraries: $missing"
    done < <(find "$root" -type f -print0)
    [ "$count" -ge 10 ] || fail "only $count programs and libraries unpacked"
}

# check_manual_pages ROOT: every program the packages put on the path has its manual
# page, as Debian ships them: /usr/bin/NAME in section 1, /usr/sbin/NAME in section 8,
# gzipped without a name or time stamp (gzip -9n), and `man` renders it without a word on
# standard error, with the program's name in its NAME section. A program's page also
# names the page its own usage text points to ("man:vlavclientc(1)").
check_manual_pages() {
    local root="$1" count=0 folder section program page header warnings
    for folder in usr/bin:1 usr/sbin:8; do
        section="${folder#*:}"
        folder="${folder%:*}"
        for program in "$root/$folder"/*; do
            [ -f "$program" ] && [ -x "$program" ] || continue
            page="$root/usr/share/man/man$section/$(basename "$program").$section.gz"
            [ -f "$page" ] || fail "/$folder/$(basename "$program") has no manual page ${page#"$root"}"
            gzip -t "$page" || fail "${page#"$root"} is no gzip file"
            # The header's flags (no file name) and time stamp (zero), as gzip -n leaves them.
            header="$(od -An -tx1 -j3 -N5 "$page" | tr -d ' \n')"
            [ "$header" = 0000000000 ] || fail "${page#"$root"} carries a name or time stamp (gzip header $header)"
            warnings="$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)" ||
                fail "man cannot render ${page#"$root"}: $warnings"
            [ -z "$warnings" ] || fail "man warns about ${page#"$root"}: $warnings"
            MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | sed -n '/^NAME/,/^[A-Z]/p' |
                grep -q "^ *$(basename "$program") - " || fail "${page#"$root"} does not name $(basename "$program")"
            count=$((count + 1))
        done
    done
    [ "$count" -ge 4 ] || fail "only $count programs on the path"
    local pointer
    for pointer in $({ grep -aoh 'man:[A-Za-z0-9_.-]*([18])' "$root/usr/bin"/* "$root/usr/sbin"/* || true; } | sort -u); do
        pointer="${pointer#man:}"
        section="${pointer##*(}"
        section="${section%)}"
        [ -f "$root/usr/share/man/man$section/${pointer%(*}.$section.gz" ] ||
            fail "a program points to man:$pointer, which the package does not ship"
    done
}

# check_mode ROOT OCTAL PATH...
check_mode() {
    local root="$1" mode="$2"
    shift 2
    for path in "$@"; do
        local actual
        actual="$(stat -c %a "$root$path" 2>/dev/null)" || fail "$path is missing"
        [ "$actual" = "$mode" ] || fail "$path has mode $actual, not $mode"
    done
}

# check_layout ROOT: what the maintainer scripts laid out below ROOT.
check_layout() {
    local root="$1"
    check_mode "$root" 755 /etc/veltra /var/lib/veltra
    check_mode "$root" 750 /var/log/veltra
    check_mode "$root" 755 /private/var/veltra/qpath
    check_mode "$root" 644 /etc/veltra/vlav.ini /etc/veltra/esclientd.ini /etc/veltra/vlavupdate.properties \
        "/etc/veltra/Veltra RTP Service.ini"
    grep -qx "logging.channels.onaccessFile.path = $root/var/log/veltra/VLESClientDaemon.log" \
        "$root/etc/veltra/Veltra RTP Service.ini" || fail "the on-access daemon does not log below the root"
    check_mode "$root" 600 /etc/veltra/avclient.properties /etc/veltra/b2bclient.ini
    grep -qx "EngineA.LibPath = $root/opt/veltra/lib/libvlbdengine.so" "$root/etc/veltra/vlav.ini" ||
        fail "vlav.ini does not name the BD plug-in below the root: $(grep LibPath "$root/etc/veltra/vlav.ini")"
    grep -qx "EngineB.LibPath = $root/opt/veltra/lib/libvlavengine.so" "$root/etc/veltra/vlav.ini" ||
        fail "vlav.ini does not name the own plug-in below the root"
    local link core
    for link in /var/lib/bdav:bdcore.so /var/lib/veltra/vlav:vlav.so; do
        core="${link#*:}"
        link="${link%:*}"
        [ -L "$root$link" ] || fail "$link is no link"
        [[ "$(readlink "$root$link")" =~ ^$(basename "$link")[0-9][0-9.]*$ ]] ||
            fail "$link leads to $(readlink "$root$link")"
        [ -f "$root$link/$core" ] || fail "$link has no $core"
    done
    # A second run keeps what the daemons wrote, and gives the quarantine of an older
    # version (the folder root's alone, information files readable by all, one even a
    # user's) the modes the GUI's page needs: each information file root's, 0600, and
    # readable besides root by the user who owned the quarantined file; the content and
    # unfinished writes root's; a link is not followed.
    echo "# kept" >>"$root/etc/veltra/avclient.properties"
    local quarantine=/private/var/veltra/qpath entry
    for entry in 0123abcd:644 .0123abcd.ifo.Ab3dE5gH:644; do
        echo "x" >"$root$quarantine/${entry%:*}"
        chmod "${entry#*:}" "$root$quarantine/${entry%:*}"
    done
    printf 'FileName: /home/u/a.com\nUserID: 4242\n' >"$root$quarantine/0123abcd.ifo"
    printf 'FileName: /srv/secret/b.txt\nUserID: 0\n' >"$root$quarantine/4567cdef.ifo"
    chmod 0644 "$root$quarantine/0123abcd.ifo" "$root$quarantine/4567cdef.ifo"
    chown 4242:4242 "$root$quarantine/4567cdef.ifo"
    echo "x" >"$work/linked"
    chmod 0600 "$work/linked"
    ln -s "$work/linked" "$root$quarantine/link.ifo"
    chmod 0700 "$root$quarantine"
    DPKG_ROOT="$root" sh "$work/control/product/postinst" configure
    DPKG_ROOT="$root" sh "$work/control/engines/postinst" configure
    grep -qx "# kept" "$root/etc/veltra/avclient.properties" || fail "postinst wrote over avclient.properties"
    check_mode "$root" 755 "$quarantine"
    check_mode "$root" 640 "$quarantine/0123abcd.ifo"
    check_mode "$root" 600 "$quarantine/4567cdef.ifo" "$quarantine/0123abcd" "$quarantine/.0123abcd.ifo.Ab3dE5gH"
    check_mode "" 600 "$work/linked"
    local info acl
    for info in 0123abcd.ifo:user::rw-,user:4242:r--,group::---,mask::r--,other::--- \
        4567cdef.ifo:user::rw-,group::---,other::---; do
        [ "$(stat -c %u:%g "$root$quarantine/${info%%:*}")" = 0:0 ] || fail "${info%%:*} is not root's"
        acl="$(getfacl -cnp "$root$quarantine/${info%%:*}" | paste -sd, | sed 's/,*$//')"
        [ "$acl" = "${info#*:}" ] || fail "${info%%:*} has the ACL $acl, not ${info#*:}"
    done
    rm -f "$root$quarantine"/0123abcd* "$root$quarantine"/4567cdef* "$root$quarantine"/.0123abcd* \
        "$root$quarantine/link.ifo" "$work/linked"
}

# run_installed ROOT WORK: the scan server and the client daemon of ROOT scan a folder
# with the EICAR test file through vlavclient-cli, which quarantines it; the detection
# is stored in the report database; both daemons end with 0 on SIGTERM.
run_installed() {
    local root="$1" work="$2" server client
    start_daemon "$root" /usr/sbin/vlavserver "$work/vlavserver.out" "$root/usr/bin/vlavclientc" pid ||
        fail "vlavserver did not start: $(tail -n 20 "$root/var/log/veltra/vlavserver.log" 2>/dev/null)"
    server=$daemon_pid
    pids+=("$server")
    start_daemon "$root" /usr/sbin/vlavclientd "$work/vlavclientd.out" "$root/usr/bin/vlavclient-cli" -v ||
        fail "vlavclientd did not start: $(tail -n 20 "$root/var/log/veltra/vlavclientd.log" 2>/dev/null)"
    client=$daemon_pid
    pids+=("$client")

    local data="$root/data"
    mkdir -p "$data"
    echo "clean" >"$data/clean.txt"
    write_eicar "$data/eicar.com"
    local output
    output="$(installed_env "$root" "$root/usr/bin/vlavclient-cli" --action=quarantine "$data" 2>&1)" ||
        fail "vlavclient-cli failed: $output"
    grep -q "EICAR-Test-File" <<<"$output" || fail "no detection: $output"
    grep -q "^2 File(s) scanned.$" <<<"$output" || fail "not 2 files scanned: $output"
    grep -q "^1 Virus(es) found.$" <<<"$output" || fail "not 1 virus: $output"

    wait_until 30 test ! -e "$data/eicar.com" || fail "the EICAR file was not quarantined"
    [ -n "$(ls -A "$root/private/var/veltra/qpath")" ] || fail "the quarantine is empty"
    report_stored() {
        [ "$(sqlite3 "file:$root/usr/local/share/ScanReport.db?mode=ro" \
            "SELECT COUNT(*) FROM ScanReport WHERE FileName = '$data/eicar.com'" 2>/dev/null)" = 1 ]
    }
    wait_until 30 report_stored || fail "no report row of $data/eicar.com"

    local status=0
    stop_daemon "$client" || status=$?
    [ "$status" -eq 0 ] || fail "vlavclientd ended with $status"
    stop_daemon "$server" || status=$?
    [ "$status" -eq 0 ] || fail "vlavserver ended with $status"
    pids=()
}

# check_identifier_exports ROOT FUNCTION...: every program below ROOT (as `cmake --install`
# leaves them, with their symbol tables) that holds any of the machine-identifier
# functions exports all of them; the update tools and the client daemon hold them.
check_identifier_exports() {
    local root="$1" holders=" " file function
    shift
    while IFS= read -r -d '' file; do
        head -c 4 "$file" | grep -q 'ELF' || continue
        local defined exported holds=0
        defined="$(nm --defined-only "$file" 2>/dev/null | awk '{ print $NF }')"
        exported="$(nm -D --defined-only "$file" 2>/dev/null | awk '{ print $NF }')"
        for function in "$@"; do
            grep -qx "$function" <<<"$defined" && holds=1
        done
        [ "$holds" = 1 ] || continue
        holders+="$(basename "$file") "
        for function in "$@"; do
            grep -qx "$function" <<<"$exported" ||
                fail "${file#"$root"} holds the machine-identifier code but does not export $function"
        done
    done < <(find "$root/usr/sbin" "$root/usr/bin" "$root/opt/veltra/bin" -type f -print0)
    for file in vlavupdate vlupdater vlavclientd; do
        [[ "$holders" == *" $file "* ]] || fail "$file holds no machine-identifier function (holders:$holders)"
    done
}

# check_qt_plugins ROOT DEB: the GUI and the tray of ROOT, each started on Qt's offscreen
# platform until it has built its window or its tray icon, load Qt plug-ins only from
# packages that the Depends of DEB names (Qt loads them at run time: shlibdeps cannot
# see them).
check_qt_plugins() {
    local root="$1" depends entry
    depends="$(dpkg-deb -f "$2" Depends)"
    for entry in "vlavclient-qt:VLAVDialog::change_page_to " "vlclientui-notifier:application main path: "; do
        local name="${entry%%:*}" ready="${entry#*:}" home="$work/qt-${entry%%:*}" pid plugins plugin package
        mkdir -p "$home/.veltra"
        # Every Qt message reaches the program's log, the line waited for among them.
        printf '[General]\nLogLevel=4\n' >"$home/.veltra/vlclientui.ini"
        env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen \
            VELTRA_ROOT="$root" "$root/opt/veltra/bin/$name" >"$home/out" 2>&1 &
        pid=$!
        pids+=("$pid")
        wait_until 60 grep -qsF "$ready" "$home/.veltra/$name.log" ||
            fail "$name did not start: $(tail -n 20 "$home/out" "$home/.veltra/$name.log" 2>/dev/null)"
        plugins="$(grep -o '/[^ ]*/plugins/[^ ]*\.so' "/proc/$pid/maps" | sort -u)"
        stop_daemon "$pid" || fail "$name did not end with 0 at SIGTERM"
        pids=()
        [ -n "$plugins" ] || fail "$name loaded no Qt plug-in"
        for plugin in $plugins; do
            package="$(dpkg -S "$plugin" 2>/dev/null | head -n 1 | cut -d: -f1)"
            [ -n "$package" ] || fail "$name loaded $plugin, which no package holds"
            grep -Eq "(^|, )$package( |,|$)" <<<"$depends" ||
                fail "$name loaded $plugin of $package, which Depends does not name: $depends"
        done
    done
}

# replace_files DEB ROOT: what dpkg's unpacking of an upgrade or a reinstall does to the
# files of DEB below ROOT: each is written beside its old self and renamed over it, so a
# process that runs an old program goes on from a deleted file.
replace_files() {
    local staging file
    staging="$(mktemp -d -p "$work" unpack-XXXXXX)"
    dpkg-deb -x "$1" "$staging"
    while IFS= read -r -d '' file; do
        cp -p "$staging/$file" "$2/$file.dpkg-new"
        mv -f "$2/$file.dpkg-new" "$2/$file"
    done < <(cd "$staging" && find . -type f -print0)
    rm -rf "$staging"
}

# program_pids PROGRAM: the processes that run the file PROGRAM itself (not a replaced one).
program_pids() {
    local exe pid
    for exe in /proc/[0-9]*/exe; do
        pid="${exe#/proc/}"
        pid="${pid%/exe}"
        [ "$(readlink "$exe" 2>/dev/null)" = "$1" ] && echo "$pid"
    done
    return 0
}

# ended PID: the process is gone or a zombie (an ended process has no program).
ended() { ! readlink "/proc/$1/exe" >/dev/null 2>&1; }

# kill_tree_processes FOLDER: SIGKILL to every process whose program lies below FOLDER
# (the daemons the maintainer scripts started, which are no children of the test).
kill_tree_processes() {
    local exe pid
    for exe in /proc/[0-9]*/exe; do
        pid="${exe#/proc/}"
        pid="${pid%/exe}"
        case "$(readlink "$exe" 2>/dev/null)" in
        "$1"/*) kill -KILL "$pid" 2>/dev/null || true ;;
        esac
    done
}

# start_container_decoy ROOT NAME: a stand-in for a daemon in a container: a process in a
# mount namespace of its own whose root is a fresh tmpfs (after pivot_root) runs a copy of
# sleep installed there as ROOT/usr/sbin/NAME, which the container's own upgrade then
# replaces. Seen from here its program reads "ROOT/usr/sbin/NAME (deleted)", as that of a
# daemon of ROOT left running from a replaced program does. Sets decoy_pid (and
# decoy_shell, the container's shell, which ends with it).
start_container_decoy() {
    local root="$1" name="$2" container="$work/container-$2" ready="$work/container-$2.pid"
    mkdir -p "$container"
    # shellcheck disable=SC2016 # expanded by the container's shell
    unshare --mount --propagation private sh -c '
        set -e
        container="$1" program="$2" ready="$3"
        mount -t tmpfs -o size=16m,mode=0755 container "$container"
        mkdir -p "$container/usr" "$container/dev" "$container/proc" "$container/old" \
            "$container$(dirname "$program")"
        ln -s usr/bin "$container/bin"
        ln -s usr/lib "$container/lib"
        ln -s usr/lib64 "$container/lib64"
        mount --rbind /usr "$container/usr"
        touch "$container/dev/null"
        mount --bind /dev/null "$container/dev/null"
        cp /usr/bin/sleep "$container$program"
        cd "$container"
        pivot_root . old
        mount -t proc proc /proc
        "$program" 600 </dev/null >/dev/null 2>&1 &
        decoy=$!
        cp "$program" "$program.new"
        mv -f "$program.new" "$program"
        echo "$decoy" >"/old$ready.new"
        mv "/old$ready.new" "/old$ready"
        umount -l /old
        wait' sh "$container" "$root/usr/sbin/$name" "$ready" >"$work/container-$name.out" 2>&1 &
    decoy_shell=$!
    pids+=("$decoy_shell")
    wait_until 30 test -s "$ready" || fail "the container decoy did not start: $(cat "$work/container-$name.out")"
    decoy_pid="$(cat "$ready")"
    pids+=("$decoy_pid")
    [ "$(readlink "/proc/$decoy_pid/exe")" = "$root/usr/sbin/$name (deleted)" ] ||
        fail "the container decoy runs $(readlink "/proc/$decoy_pid/exe"), not $root/usr/sbin/$name (deleted)"
    [ "$(stat -L -c %d:%i "/proc/$decoy_pid/root")" != "$(stat -L -c %d:%i /)" ] ||
        fail "the container decoy runs in this root"
}

# listens PID PATH: process PID holds a socket listening on the Unix-domain path PATH.
listens() {
    local inode
    for inode in $(awk -v path="$2" '$NF == path && $4 == "00010000" { print $7 }' /proc/net/unix); do
        find "/proc/$1/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q . && return 0
    done
    return 1
}

# answers ROOT NAME PID: the daemon NAME of ROOT (process PID) serves its socket.
answers() {
    case "$2" in
    vlavserver) installed_env "$1" "$1/usr/bin/vlavclientc" pid >/dev/null 2>&1 ;;
    vlavclientd) installed_env "$1" "$1/usr/bin/vlavclient-cli" -v >/dev/null 2>&1 ;;
    VLESClientDaemon) listens "$3" "$1/var/run/veltra/vlesclientsock" ;;
    *) return 1 ;;
    esac
}

# start_tree_daemons ROOT NAME...: starts the daemons NAME of ROOT, one after the other,
# as children of the test and waits until each answers; sets daemon_pids.
start_tree_daemons() {
    local root="$1" name
    shift
    daemon_pids=()
    for name in "$@"; do
        start_background "$root" "/usr/sbin/$name" "$work/$name.out"
        pids+=("$daemon_pid")
        daemon_pids+=("$daemon_pid")
        wait_until 60 answers "$root" "$name" "$daemon_pid" ||
            fail "$name did not start: $(tail -n 20 "$work/$name.out" "$root/var/log/veltra/$name.log" 2>/dev/null)"
    done
}

# one_process PROGRAM: exactly one process runs the file PROGRAM; sets running_pid.
one_process() {
    local found
    found="$(program_pids "$1")"
    [ -n "$found" ] && [ "$(wc -l <<<"$found")" -eq 1 ] || return 1
    running_pid="$found"
}

# check_restarted ROOT OUTPUT NAME...: the maintainer script said (OUTPUT) that it
# restarted exactly the daemons NAME, in that order (their units' order), and each of
# them, and no other daemon of ROOT, runs once from the program now in place as its unit
# runs it: in "/", the standard streams on /dev/null and only the unit's environment (and
# VELTRA_ROOT); each answers.
check_restarted() {
    local root="$1" output="$2" name environment stream
    shift 2
    grep -qx "veltra-zizadedud: restarted $*" <<<"$output" ||
        fail "the maintainer script said '$output', not that it restarted $*"
    for name in "$@"; do
        wait_until 60 one_process "$root/usr/sbin/$name" ||
            fail "not one process of $name: $(program_pids "$root/usr/sbin/$name" | xargs)"
        environment="$(tr '\0' '\n' <"/proc/$running_pid/environ" | sort)"
        [ "$environment" = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
VELTRA_ROOT=$root" ] || fail "$name runs with the environment: $environment"
        [ "$(readlink "/proc/$running_pid/cwd")" = / ] || fail "$name runs in $(readlink "/proc/$running_pid/cwd")"
        for stream in 0 1 2; do
            [ "$(readlink "/proc/$running_pid/fd/$stream")" = /dev/null ] ||
                fail "$name has $(readlink "/proc/$running_pid/fd/$stream") as descriptor $stream"
        done
        wait_until 60 answers "$root" "$name" "$running_pid" || fail "the restarted $name does not answer"
    done
    for name in vlavserver VLESClientDaemon vlavclientd vlb2bclientd; do
        [[ " $* " == *" $name "* ]] && continue
        [ -z "$(program_pids "$root/usr/sbin/$name")" ] || fail "$name was started, though it did not run before"
    done
}

# check_fresh_logs PRODUCT ENGINES: run in a mount namespace of the caller's own. Both
# packages, freshly installed on a tmpfs mounted there (the mount the on-access daemon
# protects, which no one else sees), run their scan server, on-access daemon and client
# daemon until the client daemon has read every engine's signature version and
# protection has started (its deadline monitor reads its settings then); stopped, their
# logs hold no warning or error about what the packages ship: a signature time stamp
# that cannot be read, a setting of the on-access daemon without a value, a missing
# update time of the BD signatures. A signature time stamp that really is damaged still
# logs its error.
check_fresh_logs() {
    local product="$1" engines="$2" live="$work/live" server onaccess client status text lines
    local logs="$work/live/var/log/veltra"
    trap 'for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done' EXIT
    mkdir -p "$live"
    mount -t tmpfs -o size=1g,mode=0755 veltra-live "$live"
    dpkg-deb -x "$product" "$live"
    dpkg-deb -x "$engines" "$live"
    DPKG_ROOT="$live" sh "$work/control/product/postinst" configure
    DPKG_ROOT="$live" sh "$work/control/engines/postinst" configure
    start_daemon "$live" /usr/sbin/vlavserver "$work/live-server.out" "$live/usr/bin/vlavclientc" pid ||
        fail "vlavserver did not start"
    server=$daemon_pid
    pids+=("$server")
    start_background "$live" /usr/sbin/VLESClientDaemon "$work/live-onaccess.out"
    onaccess=$daemon_pid
    pids+=("$onaccess")
    start_daemon "$live" /usr/sbin/vlavclientd "$work/live-client.out" "$live/usr/bin/vlavclient-cli" -v ||
        fail "vlavclientd did not start"
    client=$daemon_pid
    pids+=("$client")
    engine_versions_read() { [ "$(grep -c 'engine version' "$logs/vlavclientd.log")" -ge 2 ]; }
    wait_until 60 engine_versions_read || fail "vlavclientd read no signature versions: $(tail -n 20 "$logs/vlavclientd.log")"
    wait_until 60 grep -qE "Real Time Protection is now enabled|Cannot create an Endpoint Security client" \
        "$logs/VLESClientDaemon.log" || fail "on-access protection neither started nor failed: $(tail -n 20 \
        "$logs/VLESClientDaemon.log" "$work/live-onaccess.out")"
    if ! grep -q "Real Time Protection is now enabled" "$logs/VLESClientDaemon.log"; then
        echo "on-access protection cannot run here (no fanotify permission events?): its settings were not read"
    fi
    installed_env "$live" "$live/usr/bin/vlavclientc" coreinfo:EngineA | grep -q "^LastUpdate : " ||
        fail "the BD engine reports no update time: $(installed_env "$live" "$live/usr/bin/vlavclientc" coreinfo:EngineA)"
    for pid in "$client" "$onaccess" "$server"; do
        status=0
        stop_daemon "$pid" || status=$?
        [ "$status" -eq 0 ] || fail "a daemon of the fresh installation ended with $status"
    done
    pids=()
    for text in "Failed to parse timestamp" "No user defined" "is not accessible"; do
        lines="$(grep -hF "$text" "$logs"/*.log || true)"
        [ -z "$lines" ] || fail "a fresh installation logs: $lines"
    done

    # The time stamp of the BD signatures damaged (a 13th month): the client daemon says so.
    sed -i 's/^UTCTime=.*/UTCTime=2026-13-01 06:00:00/' "$live/var/lib/bdav/basebd.ver"
    grep -qx "UTCTime=2026-13-01 06:00:00" "$live/var/lib/bdav/basebd.ver" || fail "the BD signatures carry no UTCTime"
    start_daemon "$live" /usr/sbin/vlavserver "$work/live-server.out" "$live/usr/bin/vlavclientc" pid ||
        fail "vlavserver did not start again"
    server=$daemon_pid
    pids+=("$server")
    start_daemon "$live" /usr/sbin/vlavclientd "$work/live-client.out" "$live/usr/bin/vlavclient-cli" -v ||
        fail "vlavclientd did not start again"
    client=$daemon_pid
    pids+=("$client")
    wait_until 60 grep -qF "Failed to parse timestamp" "$logs/vlavclientd.log" ||
        fail "a damaged signature time stamp is not logged: $(tail -n 20 "$logs/vlavclientd.log")"
    for pid in "$client" "$server"; do
        status=0
        stop_daemon "$pid" || status=$?
        [ "$status" -eq 0 ] || fail "a daemon ended with $status"
    done
    pids=()
}
