#!/usr/bin/env bash
# Checks that every include in src/ points to its own folder or down the
# floors, so that the pure core stays apart from the frame above it and from
# the operating system:
#   driver   -> render -> convert, speakers   (the driver also uses platform/)
#   platform -> convert (the page sink) and, of the driver, what the entry
#               points need: batch.h (they run the batch), command_line.h
#               (they read the command line) and report_text.h (the report
#               lines they write): it sits beside the driver, not above it
# and that the pure core (convert, render, speakers) includes no system
# header: only the C++ standard library, whose headers carry no ".h", and the
# compiler's SSE2 intrinsics. Prints every include that breaks a rule.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [driver]="driver render convert speakers platform"
  [platform]="platform convert driver"
  [render]="render convert speakers"
  [speakers]="speakers"
  [convert]="convert"
)
core=" convert render speakers "

status=0
fail() {
  echo "$*" >&2
  status=1
}

# The rule in its plainest form: the text tools know nothing of the renderers.
if grep -rn '#include "render/' src/convert >&2; then
  fail "src/convert includes render/"
fi

quoted='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)"'
angled='^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]*)>'
while IFS= read -r -d '' file; do
  folder=${file#src/}
  folder=${folder%%/*}
  if [ -z "${allowed[$folder]+set}" ]; then
    fail "$file: src/$folder/ has no include rule in scripts/check-includes.sh"
    continue
  fi
  number=0
  while IFS= read -r text; do
    number=$((number + 1))
    if [[ $text =~ $quoted ]]; then
      target=${BASH_REMATCH[1]}
      if [[ $target != */* ]]; then
        fail "$file:$number: \"$target\" names no folder"
      elif [[ " ${allowed[$folder]} " != *" ${target%%/*} "* ]]; then
        fail "$file:$number: $folder/ may not include \"$target\""
      elif [ "$folder" = platform ] && [ "${target%%/*}" = driver ] &&
           [[ " driver/batch.h driver/command_line.h driver/report_text.h " != *" $target "* ]]; then
        fail "$file:$number: platform/ may include only the entry points' part of the driver"
      fi
    elif [[ $text =~ $angled ]]; then
      target=${BASH_REMATCH[1]}
      if [[ $core == *" $folder "* && $target == *.h && $target != emmintrin.h ]]; then
        fail "$file:$number: the pure core may not include the system header <$target>"
      fi
    fi
  done <"$file"
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ $status -eq 0 ]; then
  echo "includes: every one points to its own folder or below"
fi
exit $status
