#!/usr/bin/env bash
# Fails when a folder includes one that is not beneath it. The floors, bottom to top; a folder
# may include its own headers and those of the folders it names here.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A below=(
  [platform]=""
  [state]="platform"
  [bus]="platform"
  [slots]="bus state platform"
  [reply]="state platform"
  [context]="slots reply bus state platform"
  [ports]="context slots reply bus state platform"
  [commands]="ports context slots reply bus state platform"
  [passthrough]="ports context slots reply bus state platform"
  [gateway]="commands passthrough ports context slots reply bus state platform"
  [views]="gateway commands passthrough ports context slots reply bus state platform"
  [ui]="gateway commands passthrough ports context slots reply bus state platform"
  [app]="views ui gateway commands passthrough ports context slots reply bus state platform"
  [fuzz]="app views ui gateway commands passthrough ports context slots reply bus state platform"
  [tools]="views ui gateway commands passthrough ports context slots reply bus state platform"
  # bench/ also links the counting operator new of tests/support, which the tests share.
  [bench]="app views ui gateway commands passthrough ports context slots reply bus state platform tests"
)

status=0
for folder in "${!below[@]}"; do
  [ -d "$folder" ] || continue
  allowed=" $folder ${below[$folder]} "
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")
    if [[ "$allowed" != *" $target "* ]]; then
      echo "$file:$line: $folder includes $target, which is not beneath it" >&2
      status=1
    fi
  done < <(grep -rnE '^#include "[^/"]+/' "$folder" --include='*.h' --include='*.cpp' || true)
done
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
