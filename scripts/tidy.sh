#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every .cpp in src and tools, with the compile
# commands of a configured build (default build/dev, whose generated headers must be built), and fails
# on any finding. A file's clean result is remembered under ${XDG_CACHE_HOME:-~/.cache}/trl-tidy, keyed by
# the hash of its preprocessed text (comments kept, so NOLINT markers count), its compile commands, the
# .clang-tidy files and the clang-tidy version: only files whose key changed are checked again, nproc at
# a time. Nothing is remembered for a file with findings.
# Usage: scripts/tidy.sh [file.cpp ...]    TRL_TIDY_BUILD: the build folder; CLANG_TIDY: the program.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TRL_TIDY_BUILD:-build/dev}"
commands="$build/compile_commands.json"
if [ ! -f "$commands" ]; then
  echo "tidy: $commands is missing; configure the build first (cmake --preset dev)" >&2
  exit 2
fi
tidy="${CLANG_TIDY:-}"
if [ -z "$tidy" ]; then
  for t in clang-tidy-14 clang-tidy; do
    if command -v "$t" >/dev/null 2>&1; then tidy="$t"; break; fi
  done
fi
if [ -z "$tidy" ]; then
  echo "tidy: clang-tidy is not installed" >&2
  exit 2
fi
cache="${XDG_CACHE_HOME:-$HOME/.cache}/trl-tidy"
mkdir -p "$cache"
# Entries unused for a month are dropped; a hit renews its entry.
find "$cache" -type f -mtime +30 -delete 2>/dev/null || true

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(find src tools -name '*.cpp' -type f | LC_ALL=C sort)
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# What every key shares: the checker's version and its configuration.
{
  "$tidy" --version
  find . -path ./build -prune -o -name .clang-tidy -type f -print | LC_ALL=C sort | xargs cat
} >"$work/common"

# For each file, the script that preprocesses it as its compile commands would (several commands when it is
# built into more than one target; clang-tidy checks it under each). The preprocessor is the clang that
# matches clang-tidy where there is one, so the text is what clang-tidy reads.
preprocessor="$(echo "$tidy" | sed -n 's/^\(.*\)clang-tidy\(-[0-9]*\)\{0,1\}$/\1clang++\2/p')"
command -v "$preprocessor" >/dev/null 2>&1 || preprocessor=""
python3 - "$commands" "$work" "$preprocessor" "${files[@]}" <<'EOF'
import json, os, shlex, sys
commands, work, preprocessor, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
by_file = {}
for entry in json.load(open(commands)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    if os.path.basename(args[0]) in ("ccache", "sccache"):  # a compiler launcher is no compiler
        args = args[1:]
    by_file.setdefault(path, []).append((entry["directory"], args))
for index, name in enumerate(files):
    entries = by_file.get(os.path.realpath(name))
    with open(os.path.join(work, "%d.sh" % index), "w") as script:
        if not entries:
            open(os.path.join(work, "%d.missing" % index), "w").close()
            continue
        for directory, args in entries:
            pre = [preprocessor or args[0]]
            skip = False
            for arg in args[1:]:
                if skip:
                    skip = False
                elif arg == "-o":
                    skip = True
                elif arg != "-c" and not arg.startswith("-o"):
                    pre.append(arg)
            script.write("echo %s\n" % shlex.quote(" ".join(args)))
            script.write("(cd %s && %s -E -C -o - 2>/dev/null) || exit 1\n"
                         % (shlex.quote(directory), " ".join(shlex.quote(a) for a in pre)))
EOF

# Checks one file: prints its findings and exits 1, or remembers a clean result.
check_one() {
  local index="$1" file="$2" key entry="" fresh log="$work/$index.log"
  if [ -f "$work/$index.missing" ]; then
    echo "$file: not compiled in $build (no compile command); add it to its target or remove it"
    echo failed >"$work/$index.status"
    return 1
  fi
  # The tree's own path is taken out of the key, so a clone elsewhere finds what another clone checked.
  if key="$(set -o pipefail; { cat "$work/common"; bash "$work/$index.sh"; } | sed "s|$root|@|g" | sha256sum)"; then
    key="${key%% *}"
    entry="$cache/${key:0:2}/$key"
    if [ -f "$entry" ]; then
      touch "$entry"
      echo cached >"$work/$index.status"
      return 0
    fi
  fi
  if "$tidy" -p "$build" --quiet --warnings-as-errors='*' "$file" >"$log" 2>&1; then
    echo checked >"$work/$index.status"
    if [ -n "$entry" ]; then
      mkdir -p "${entry%/*}"
      fresh="$(mktemp "$entry.XXXXXX")"
      printf '%s\n' "$file" >"$fresh"
      mv -f "$fresh" "$entry"
    fi
  else
    echo failed >"$work/$index.status"
    # The count line ("N warnings generated.") says nothing the findings do not.
    grep -v -E '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$' "$log" || true
    return 1
  fi
}
export -f check_one
root="$(pwd -P)"
export work cache tidy build root

for i in "${!files[@]}"; do printf '%s\0%s\0' "$i" "${files[$i]}"; done |
  xargs -0 -n 2 -P "$(nproc)" bash -c 'check_one "$@"' _ || true

checked=0 cached=0 failed=()
for i in "${!files[@]}"; do
  case "$(cat "$work/$i.status" 2>/dev/null)" in
    checked) checked=$((checked + 1)) ;;
    cached) cached=$((cached + 1)) ;;
    *) failed+=("${files[$i]}") ;;
  esac
done
echo "tidy: ${#files[@]} files, $checked checked, $cached clean from the cache, ${#failed[@]} with findings"
if [ ${#failed[@]} -ne 0 ]; then
  printf 'tidy: findings in %s\n' "${failed[@]}"
  exit 1
fi
