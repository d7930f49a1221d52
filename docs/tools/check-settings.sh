#!/usr/bin/env bash
# check-settings.sh SOURCE_DIR [--list]: checks that docs/settings.md names every settings
# key the code reads, and no key it no longer reads, file by file.
#
# Which sources read which settings file, and what to leave out, is in
# docs/tools/settings-sources.txt. In those sources a key is:
#   - the quoted first argument of a configuration call: getString, getText, getRawString,
#     getInt, getInt32, getUInt, getUInt32, getInt64, getUInt64, getBool, getDouble, has,
#     hasProperty and the set... calls of the same types (a key written is one an
#     administrator finds in the file), and Qt's value(QStringLiteral("...")); followed by
#     "+", or given to keys(...), the text is a family's prefix ("X." stands for "X.N",
#     "X.<name>", ...);
#   - the quoted value of each constant whose name holds "Key" (ConnectionTimeoutKey = "...",
#     GroupsKey[] = "...") that the source defines or names, wherever (lib/, src/,
#     platform/) it is defined, and of a Qt constant kName = QStringLiteral("...");
#   - a quoted ".Name" (a capital after the dot): an engine section's key "<engine>.Name".
# Keys POCO itself provides (application.*, system.*) are left out everywhere.
#
# In settings.md a file's section starts at a heading that names the file in backticks
# (several files may share one) and ends at the next level-2 heading; the keys of a table
# row are the backticked names of its first cell. "logging.*" stands for the logging keys.
set -euo pipefail

src="${1:?usage: check-settings.sh SOURCE_DIR}"
manifest="$src/docs/tools/settings-sources.txt"
page="$src/docs/settings.md"
tables="$src/lib/vlavclientintf/include/vlavclientintf/KeyTables.h"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The sources below PATHs, tests left out.
sources() {
  local p
  for p in "$@"; do
    if [ -d "$src/$p" ]; then
      # Matched below the checkout, so that the checkout's own path cannot leave files out.
      (cd "$src" && find "$p" -type f \( -name '*.cpp' -o -name '*.h' \) \
        -not -path '*/tests/*' -not -path '*/e2e/*' -not -path '*/e2etests/*' -not -path '*/endtoend/*' \
        -not -path '*/guitests/*' -not -path '*/testsupport/*' -not -path '*/testengine/*' \
        -not -path '*/demo/*') | sed "s|^|$src/|"
    elif [ -f "$src/$p" ]; then
      echo "$src/$p"
    else
      echo "settings-sources.txt names $p, which does not exist" >&2
      return 1
    fi
  done | sort
}

# The constants named ...Key that hold a quoted text, in every source but the tests:
# "NAME<TAB>VALUE" lines.
constants() {
  # shellcheck disable=SC2046
  awk '{
      s = $0
      while (match(s, /[A-Za-z_]*Key[A-Za-z_]*(\[\])?[ \t]*=[ \t]*"[^"]+"/)) {
        text = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
        name = text; sub(/(\[\])?[ \t]*=.*/, "", name)
        value = text; sub(/^[^"]*"/, "", value); sub(/"$/, "", value)
        print name "\t" value
      }
    }' $(sources lib src platform) | sort -u
}

# The key reads of C++ sources, one a line.
extract() {
  awk -v constants="$work/constants" '
    BEGIN {
      while ((getline entry < constants) > 0) {
        split(entry, part, "\t")
        # (Asked first: an assignment creates its element before its right side is read.)
        known = part[1] in value
        value[part[1]] = known ? value[part[1]] "\n" part[2] : part[2]
      }
    }
    function take(text) {
      sub(/^[^"]*"/, "", text); sub(/"$/, "", text); return text
    }
    {
      line = $0
      sub(/^[ \t]*\/\/.*/, "", line)
      s = line
      while (match(s, /(get(String|Text|RawString|Int|Int32|UInt|UInt32|Int64|UInt64|Bool|Double)|set(String|Int|Int32|UInt|UInt32|Int64|UInt64|Bool|Double)|hasProperty|has|keys|value)\((QStringLiteral\()?"[^"]*"/)) {
        call = substr(s, RSTART, RLENGTH); key = take(call); rest = substr(s, RSTART + RLENGTH)
        if ((call ~ /^keys\(/ || rest ~ /^[ \t]*\+/) && key !~ /\.$/) key = key "."
        print key; s = rest
      }
      s = line
      while (match(s, /[A-Za-z_][A-Za-z_0-9]*/)) {
        name = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
        if (name ~ /Key/ && name in value) print value[name]
      }
      s = line
      while (match(s, /QString k[A-Z][A-Za-z]*[ \t]*=[ \t]*QStringLiteral\("[^"]+"/)) {
        print take(substr(s, RSTART, RLENGTH)); s = substr(s, RSTART + RLENGTH)
      }
      s = line
      while (match(s, /"\.[A-Z][A-Za-z0-9]*"/)) {
        print "<engine>" substr(s, RSTART + 1, RLENGTH - 2); s = substr(s, RSTART + RLENGTH)
      }
    }' "$@" | grep -v -E '^(application|system)\.' || true
}

# The names of one key table of KeyTables.h.
table() {
  awk -v name="$1" '
    $0 ~ "std::vector<std::string> " name "\\{" { on = 1 }
    on {
      s = $0
      while (match(s, /"[^"]*"/)) { print substr(s, RSTART + 1, RLENGTH - 2); s = substr(s, RSTART + RLENGTH) }
      if ($0 ~ /\};/) exit
    }' "$tables"
}

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The code's keys per file: $work/code/FILE (one key a line). Files with a logging line
# get "logging.*".
mkdir -p "$work/code" "$work/page"
constants >"$work/constants"
declare -A files=()
while read -r kind file rest; do
  case "$kind" in ''|'#'*) continue ;; esac
  files[$file]=1
  touch "$work/code/$file"
  case "$kind" in
    source)
      # shellcheck disable=SC2086
      list="$(sources $rest)" || exit 1
      # shellcheck disable=SC2086
      extract $list >>"$work/code/$file" ;;
    table)
      for t in $rest; do
        n="$(table "$t" | tee -a "$work/code/$file" | wc -l)"
        [ "$n" -gt 0 ] || fail "settings-sources.txt: no key table $t in KeyTables.h"
      done ;;
    logging) echo 'logging.*' >>"$work/code/$file" ;;
    also|name|exclude) ;;
    *) fail "settings-sources.txt: unknown entry '$kind'" ;;
  esac
done <"$manifest"

# Renames, exclusions and the keys read in other forms, after every source is read.
while read -r kind file a b rest; do
  case "$kind" in
    name)
      if grep -qxF -- "$a" "$work/code/$file"; then
        grep -vxF -- "$a" "$work/code/$file" >"$work/tmp" || true
        { cat "$work/tmp"; echo "$b"; } >"$work/code/$file"
      else
        fail "settings-sources.txt: '$a' is no longer read by the sources of $file (name entry)"
      fi ;;
    exclude)
      if grep -qxF -- "$a" "$work/code/$file"; then
        grep -vxF -- "$a" "$work/code/$file" >"$work/tmp" || true
        cp "$work/tmp" "$work/code/$file"
      else
        fail "settings-sources.txt: '$a' is no longer read by the sources of $file (exclude entry)"
      fi ;;
    also)
      literal="${a%.N}"; literal="${literal%%.<*}"
      if grep -qF -- "\"$literal\"" "$src/$b"; then
        echo "$a" >>"$work/code/$file"
      else
        fail "settings-sources.txt: $b no longer holds \"$literal\" (also entry for $file)"
      fi ;;
  esac
done <"$manifest"

# With --list, the code's keys per file, and no check.
if [ "${2:-}" = "--list" ]; then
  for file in $(printf '%s\n' "${!files[@]}" | sort); do
    sort -u "$work/code/$file" | sed "s|^|${file//_/ }: |"
  done
  exit "$failed"
fi

# The page's keys per file.
awk -v dir="$work/page" -v known="$(printf '%s\n' "${!files[@]}" | sed 's/_/ /g' | paste -sd'|')" '
  BEGIN { n = split(known, k, "|"); for (i = 1; i <= n; i++) isfile[k[i]] = 1 }
  /^```/ { fence = !fence; next }
  fence { next }
  /^#+ / {
    level = match($0, /[^#]/) - 1
    s = $0; found = 0; split("", current)
    while (match(s, /`[^`]+`/)) {
      name = substr(s, RSTART + 1, RLENGTH - 2); s = substr(s, RSTART + RLENGTH)
      if (name in isfile) { current[name] = 1; found = 1 }
    }
    if (found) {
      split("", keep); insection = 1
      for (f in current) { keep[f] = 1; g = f; gsub(/ /, "_", g); printf "" >> (dir "/" g) }
      next
    }
    if (level <= 2) { insection = 0; split("", keep) }
    next
  }
  insection && /^\|/ {
    cell = $0; sub(/^\|/, "", cell); sub(/\|.*/, "", cell)
    if (cell ~ /^[ \t]*-+[ \t]*$/ || cell ~ /^[ \t]*Key[ \t]*$/) next
    s = cell
    while (match(s, /`[^`]+`/)) {
      key = substr(s, RSTART + 1, RLENGTH - 2); s = substr(s, RSTART + RLENGTH)
      for (f in keep) { g = f; gsub(/ /, "_", g); print key >> (dir "/" g) }
    }
  }' "$page"

# A page key is covered by a code family "X." when it is "X.N" or "X.<...>...".
covered_by_family() { # key codefile
  local key="$1" fam
  while read -r fam; do
    case "$fam" in *.) case "$key" in "$fam"N|"$fam"N.*|"$fam"\<*) return 0 ;; esac ;; esac
  done <"$2"
  return 1
}

for file in $(printf '%s\n' "${!files[@]}" | sort); do
  shown="${file//_/ }"
  sort -u "$work/code/$file" -o "$work/code/$file"
  if [ ! -e "$work/page/$file" ]; then
    fail "settings.md has no section naming \`$shown\`"
    continue
  fi
  sort -u "$work/page/$file" -o "$work/page/$file"
  while read -r key; do
    [ -n "$key" ] || continue
    if [[ "$key" == *. ]]; then
      grep -qE "^$(printf '%s' "$key" | sed 's/[.[\*^$]/\\&/g')(N|<)" "$work/page/$file" ||
        fail "$shown: the code reads the keys $key... (a family), settings.md does not name them"
    elif ! grep -qxF -- "$key" "$work/page/$file"; then
      fail "$shown: the code reads $key, settings.md does not name it"
    fi
  done <"$work/code/$file"
  while read -r key; do
    [ -n "$key" ] || continue
    grep -qxF -- "$key" "$work/code/$file" && continue
    covered_by_family "$key" "$work/code/$file" && continue
    fail "$shown: settings.md names $key, which the code no longer reads"
  done <"$work/page/$file"
  echo "$shown: $(grep -c . "$work/code/$file") keys"
done

if [ "$failed" -ne 0 ]; then
  echo "settings.md and the code differ (sources: docs/tools/settings-sources.txt)"
  exit 1
fi
echo "settings.md names every key the code reads"
