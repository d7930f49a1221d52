#!/usr/bin/env bash
# manpage.sh PAGE NAME SECTION OUTPUT: makes the manual page NAME(SECTION) of a program
# from the opening of its page in docs/ and writes it gzipped (gzip -9n, as Debian
# packages compress manual pages) to OUTPUT.
#
# The opening of a program's page is its title "# NAME: what it is", the paragraphs up to
# the first table, and that table, "| What | ... |" rows: "Synopsis", "Starts",
# "Sockets", "Files", "Settings", "Signals", "Exit codes" and the like. The manual page is
# NAME, SYNOPSIS (the row "Synopsis"), DESCRIPTION (the paragraphs, and "Starts"), one
# section for each other row, and SEE ALSO naming the whole page as the package installs
# it. Links become their text; "<br>" in a cell starts a new paragraph, "\|" is a "|". go-md2man
# (Debian package go-md2man) turns the result into roff.
set -euo pipefail

page="${1:?usage: manpage.sh PAGE NAME SECTION OUTPUT}"
name="${2:?}"
section="${3:?}"
output="${4:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

awk -v name="$name" -v section="$section" -v page="$(basename "$page")" '
  function text(s) {
    # Links become their text, and the page separators of a cell paragraphs.
    while (match(s, /\[[^]]*\]\([^)]*\)/)) {
      link = substr(s, RSTART, RLENGTH); sub(/\]\(.*/, "", link); sub(/^\[/, "", link)
      s = substr(s, 1, RSTART - 1) link substr(s, RSTART + RLENGTH)
    }
    gsub(/<br>/, "\n\n", s)
    gsub(/^ +| +$/, "", s)
    return s
  }
  NR == 1 {
    if ($0 !~ /^# /) { print "manpage.sh: " page " does not start with its title" > "/dev/stderr"; exit 2 }
    what = $0; sub(/^# [^:]*: */, "", what)
    printf "%s %s \"\" \"Veltra Zizadedud\" \"Veltra Zizadedud\"\n", name, section
    print "=================================================="
    print ""
    print "# NAME"
    print ""
    print name " - " text(what)
    print ""
    next
  }
  /^\|/ {
    intable = 1
    row = $0; gsub(/\\\|/, "\001", row)
    n = split(row, cell, "|")
    head = cell[2]; gsub(/^ +| +$/, "", head)
    value = ""
    for (i = 3; i < n; i++) value = value (i > 3 ? "|" : "") cell[i]
    value = text(value); gsub(/\001/, "|", value)
    if (head == "" || head ~ /^-+$/ || value ~ /^-+$/ || head == "What") next
    if (head == "Synopsis") { synopsis = value; next }
    if (head == "Starts") { starts = value; next }
    rows[++count] = toupper(head); values[count] = value
    next
  }
  intable { exit }
  /^<!--/ { next }
  { description = description text($0) "\n" }
  END {
    if (synopsis != "") { print "# SYNOPSIS"; print ""; print synopsis; print "" }
    print "# DESCRIPTION"; print ""
    printf "%s", description
    if (starts != "") { print ""; print "Starts " starts }
    print ""
    for (i = 1; i <= count; i++) {
      title = rows[i]; if (title == "EXIT CODES") title = "EXIT STATUS"
      print "# " title; print ""; print values[i]; print ""
    }
    print "# SEE ALSO"
    print ""
    print "The whole description, with every setting and what the program does: " \
          "/usr/share/doc/veltra-zizadedud/docs/" page "; every setting key: " \
          "/usr/share/doc/veltra-zizadedud/docs/settings.md."
  }' "$page" >"$work/page.md"

"${GO_MD2MAN:-go-md2man}" -in "$work/page.md" -out "$work/page.roff"
mkdir -p "$(dirname "$output")"
gzip -9n -c "$work/page.roff" >"$output.tmp"
mv "$output.tmp" "$output"
