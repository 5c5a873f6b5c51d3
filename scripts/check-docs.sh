#!/usr/bin/env bash
# Fails when a relative link of the README or of docs/ leads nowhere: a file that does not exist,
# or an anchor (#...) that no heading of the target page makes. Anchors are made as the usual
# Markdown renderers make them: lower case, punctuation dropped, blanks turned into hyphens.
# Fails too when the protocol reference's table of error codes is not the set the gateway sends.
set -euo pipefail
cd "$(dirname "$0")/.."

# The anchors of a page's headings, one a line; headings inside fenced code are none.
anchors() {
  awk '/^```/ { fenced = !fenced; next } !fenced && /^#+ / { sub(/^#+ +/, ""); print }' "$1" |
    tr '[:upper:]' '[:lower:]' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

# The targets of a page's inline links, one a line, outside fenced code.
links() {
  awk '/^```/ { fenced = !fenced; next } !fenced' "$1" |
    grep -o '\](\([^)]*\))' | sed -e 's/^](//' -e 's/)$//' || true
}

status=0
for page in README.md docs/*.md; do
  dir=$(dirname "$page")
  while IFS= read -r target; do
    case "$target" in http://* | https://* | mailto:*) continue ;; esac
    path=${target%%#*}
    anchor=
    [[ $target == *"#"* ]] && anchor=${target#*#}
    file=$page
    [ -n "$path" ] && file=$dir/$path
    if [ ! -e "$file" ]; then
      echo "$page: link to $target: no file $file" >&2
      status=1
    elif [ -n "$anchor" ] && ! anchors "$file" | grep -qxF -- "$anchor"; then
      echo "$page: link to $target: no heading makes #$anchor in $file" >&2
      status=1
    fi
  done < <(links "$page")
done

# The codes of reply/error_codes.h and the rows of the table under "## Error codes".
sent=$(grep -o 'constexpr std::int32_t k[A-Za-z0-9]* = [0-9]*' reply/error_codes.h |
  sed 's/.* = //' | sort -nu)
listed=$(awk '/^## / { table = ($0 == "## Error codes") } table && /^\| [0-9]+ \|/ { print $2 }' \
  docs/protocol.md | sort -nu)
if [ "$sent" != "$listed" ]; then
  echo "docs/protocol.md: its error codes are not those of reply/error_codes.h:" >&2
  diff <(echo "$listed") <(echo "$sent") |
    sed -n -e 's/^< \(.*\)/  \1 listed, never sent/p' -e 's/^> \(.*\)/  \1 sent, not listed/p' >&2
  status=1
fi
exit $status
