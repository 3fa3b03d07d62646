#!/usr/bin/env bash
# Checks that every include in src/ points to its own folder or down the
# floors, so that the pure core stays apart from the frame above it and from
# the operating system:
#   driver -> archive -> render -> text, speakers   (the driver alone also uses platform/)
#   platform -> text                      (the page sink, report escapes): a leaf
# and that the pure core (text, render, speakers, archive) includes no system
# header: only the C++ standard library, whose headers carry no ".h", and the
# compiler's intrinsics (SSE2, and those of AVX-512 behind a processor
# check). Prints every include that breaks a rule.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [driver]="driver archive render text speakers platform"
  [archive]="archive render text speakers"
  [platform]="platform text"
  [render]="render text speakers"
  [speakers]="speakers"
  [text]="text"
)
core=" text render speakers archive "

status=0
fail() {
  echo "$*" >&2
  status=1
}

# The rule in its plainest form: the text tools know nothing of the renderers.
if grep -rn '#include "render/' src/text >&2; then
  fail "src/text includes render/"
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
      fi
    elif [[ $text =~ $angled ]]; then
      target=${BASH_REMATCH[1]}
      if [[ $core == *" $folder "* && $target == *.h && $target != emmintrin.h &&
            $target != immintrin.h ]]; then
        fail "$file:$number: the pure core may not include the system header <$target>"
      fi
    fi
  done <"$file"
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ $status -eq 0 ]; then
  echo "includes: every one points to its own folder or below"
fi
exit $status
