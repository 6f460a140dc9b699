#!/usr/bin/env bash
# Lists the C++ files that drift from .clang-format and fails when there is one.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$fmt" ]; then
  echo "check-format: clang-format-14 is not installed" >&2
  exit 1
fi
drift=()
while IFS= read -r f; do
  [ -f "$f" ] || continue
  if [ "${1:-}" = "--fix" ]; then
    "$fmt" -i "$f"
  elif ! "$fmt" "$f" | cmp -s - "$f"; then
    drift+=("$f")
  fi
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
if [ ${#drift[@]} -gt 0 ]; then
  echo "These files do not follow .clang-format (scripts/check-format.sh --fix formats them):" >&2
  printf '  %s\n' "${drift[@]}" >&2
  exit 1
fi
