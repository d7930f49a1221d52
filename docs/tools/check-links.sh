#!/usr/bin/env bash
# check-links.sh SOURCE_DIR: every relative link of README.md and docs/*.md leads to a file
# or folder of the checkout, and every "#anchor" to a heading of its page. Anchors are
# made as the code hosts make them: the heading in lower case, without what is not a
# letter, digit, blank, "-" or "_", blanks turned into "-", and "-1", "-2", ... appended to
# repeats. Links to other schemes (https:, mailto:, man:) are not followed. Text in code
# fences and in code spans is no link.
set -euo pipefail

src="${1:?usage: check-links.sh SOURCE_DIR}"
cd "$src"
failed=0
checked=0

# The anchors of a page, one a line.
anchors() {
  awk '
    /^```/ { fence = !fence; next }
    fence || !/^#+ / { next }
    {
      text = $0; sub(/^#+ +/, "", text); sub(/ +#* *$/, "", text)
      text = tolower(text); gsub(/[^a-z0-9 _-]/, "", text); gsub(/ /, "-", text)
      if (text in seen) { seen[text]++; print text "-" seen[text] } else { seen[text] = 0; print text }
    }' "$1"
}

# The links of a page: "LINE<TAB>TARGET" lines.
links() {
  awk '
    /^```/ { fence = !fence; next }
    fence { next }
    {
      s = $0
      gsub(/`[^`]*`/, "", s)
      while (match(s, /\]\([^) ]+\)/)) {
        print NR "\t" substr(s, RSTART + 2, RLENGTH - 3)
        s = substr(s, RSTART + RLENGTH)
      }
    }' "$1"
}

for page in README.md docs/*.md; do
  dir="$(dirname "$page")"
  while IFS=$'\t' read -r line target; do
    case "$target" in *:*) continue ;; esac
    checked=$((checked + 1))
    path="${target%%#*}"
    anchor=""
    [[ "$target" == *"#"* ]] && anchor="${target#*#}"
    if [ -z "$path" ]; then
      file="$page"
    else
      file="$dir/$path"
    fi
    if [ ! -e "$file" ]; then
      echo "FAIL: $page:$line: $target: no $file"
      failed=1
      continue
    fi
    if [ -n "$anchor" ]; then
      if [[ "$file" != *.md ]]; then
        echo "FAIL: $page:$line: $target: an anchor into a file that is no page"
        failed=1
      elif ! anchors "$file" | grep -qxF -- "$anchor"; then
        echo "FAIL: $page:$line: $target: $file has no heading for #$anchor"
        failed=1
      fi
    fi
  done < <(links "$page")
done

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "all $checked links of README.md and docs/ resolve"
