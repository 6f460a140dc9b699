#!/usr/bin/env bash
# Peak resident memory of every reader of the program's input files against a hostile file of SIZE_MB
# (default 100) in five shapes — blank lines only, one line without any line end, random bytes, lines of
# one byte ("\n1" repeated), valid archive-table rows repeated — side by side with the same command on a
# proper small file (the baseline) and the limit every reader keeps to: three times the file plus 50 MB
# for the whole process. A reader that would need more refuses the file with its access message (exit 1). The shipped trlctl is started as
# a user starts it; the connection-list reader, which only the import window reaches, runs in the small
# bench program hostileread. Peak memory comes from /usr/bin/time -v.
# Usage: bench/hostile/run.sh [SIZE_MB]   (BIN=folder of trlctl, default build/release/bin or build/dev/bin)
set -uo pipefail
cd "$(dirname "$0")/../.."
size_mb="${1:-100}"
bin="${BIN:-}"
if [ -z "$bin" ]; then
  for b in build/release build/dev; do [ -x "$b/bin/trlctl" ] && { bin="$PWD/$b/bin"; break; }; done
fi
trlctl="$bin/trlctl"
hostileread="$bin/../bench/hostileread"
[ -x "$trlctl" ] || { echo "hostile: no trlctl; build first or set BIN" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "hostile: /usr/bin/time is needed (Debian package time)" >&2; exit 2; }
work="$(mktemp -d /tmp/trl-hostile.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The hostile shapes.
head -c "$((size_mb << 20))" /dev/zero | tr '\0' '\n' >"$work/blank"
head -c "$((size_mb << 20))" /dev/zero | tr '\0' 'x' >"$work/oneline"
head -c "$((size_mb << 20))" /dev/urandom >"$work/random"
yes 1 | head -c "$((size_mb << 20))" >"$work/tiny"
row=$'1\t1001\t15\t01.02.24 10:00\t12,5\t0\t1234:05\t\tCOM1;;1;0\r'
{ printf 'Архивные показания приборов учета\r\nN\t№ прибора\td, мм\tДата показаний\tV, м3\tVрев, м3\tt наработки, ч:мин\tПримечание\tПараметры соединения\r\n'
  yes "$row"; } | head -c "$((size_mb << 20))" >"$work/rows"

# A proper program folder: a small database, clients, settings, an archive table, a template.
base="$work/base"
mkdir -p "$base"
"$trlctl" gen --folder "$base" --readings 2000 --meters 4 >/dev/null 2>&1
# A meter of the generated database (before the import adds one) with its readings, for the report.
meter_line="$("$trlctl" meters --folder "$base" | awk -F'\t' '$2 == 2')"
client="$(cut -f3 <<<"$meter_line")"
meter="$(cut -f5 <<<"$meter_line")"
printf 'Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t1001\r\n' >"$base/clients.ini"
printf 'Архивные показания приборов учета\r\nN\t№ прибора\td, мм\tДата показаний\tV, м3\tVрев, м3\tt наработки, ч:мин\tПримечание\tПараметры соединения\r\n1\t1001\t15\t01.02.24 10:00\t12,5\t0\t1234:05\t\tCOM1;;1;0\r\n' >"$base/arch.txt"
printf '<html><body>#client# #meter#</body></html>\r\n' >"$base/tpl.htm"
printf 'Список соединений\r\n1\r\n1\tTCP/IP;127.0.0.1:1;1;0\t1\tНет\r\n' >"$base/list.lst"
"$trlctl" import "$base/arch.txt" --folder "$base" >/dev/null 2>&1
# Settings as the desktop program writes them (poll reads them; the link fails at once, nobody listens).
printf '**************** Файл настроек ****************\r\n0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;\r\nПараметры соединения по умолчанию:\r\n\r\n' >"$base/settings.ini"

peak() { # reader arguments -> peak resident set of the reading process in kB
  (export -f read_with; export trlctl hostileread client meter
   /usr/bin/time -v bash -c 'read_with "$@"' _ "$@" 2>&1 >/dev/null) |
    sed -n 's/.*Maximum resident set size (kbytes): //p'
}

peak_and_exit() { # reader arguments -> "peak-kB exit-code" of the reading process
  (export -f read_with; export trlctl hostileread client meter
   /usr/bin/time -v bash -c 'read_with "$@"' _ "$@" 2>&1 >/dev/null) |
    sed -n 's/.*Maximum resident set size (kbytes): //p; s/.*Exit status: //p' | paste -sd' '
}

# Reads the reader's file (its path is $1/$2) the way a user's command does.
read_with() {
  local dir=$1 file=$2
  case "$file" in
  data/data.dat) exec "$trlctl" meters --folder "$dir" ;;
  clients.ini) exec "$trlctl" import "$dir/arch.txt" --folder "$dir" --on-match keep ;;
  settings.ini) exec "$trlctl" poll identity --conn 'TCP/IP;127.0.0.1:1;1;0' --folder "$dir" ;;
  hostile.txt) exec "$trlctl" import "$dir/hostile.txt" --folder "$dir" --on-match keep ;;
  tpl.htm) exec "$trlctl" report --template "$dir/tpl.htm" --client "$client" --meter "$meter" --out "$dir/out.htm" --folder "$dir" ;;
  list.lst) exec "$hostileread" "$dir/list.lst" ;;
  data/data.dat.lock) exec "$trlctl" import "$dir/arch.txt" --folder "$dir" --on-match keep --wait-lock 0 ;;
  esac
}

readers=("data.dat|data/data.dat" "clients.ini|clients.ini" "settings.ini|settings.ini"
  "archive file|hostile.txt" "report template|tpl.htm" "connection list|list.lst"
  "lock file|data/data.dat.lock")
limit_kb=$(( (3 * (size_mb << 20) + (50 << 20)) >> 10 ))
printf 'limit: 3 x %d MB + 50 MB = %d kB of peak resident memory\n' "$size_mb" "$limit_kb"
printf '%-16s %-9s %12s %12s %8s %5s %s\n' reader shape "baseline kB" "hostile kB" ratio exit within
for entry in "${readers[@]}"; do
  IFS='|' read -r name file <<<"$entry"
  for shape in blank oneline random tiny rows; do
    dir="$work/run"
    rm -rf "$dir"
    cp -r "$base" "$dir"
    [ "$file" = hostile.txt ] && cp "$base/arch.txt" "$dir/hostile.txt"
    before=$(peak "$dir" "$file")
    if [ "$file" = data/data.dat ]; then
      # Behind a proper header, so that the reader reads the lines instead of refusing the header.
      { printf 'Файл данных БД (encrypted)\r\n'; cat "$work/$shape"; } >"$dir/$file"
    else
      cp "$work/$shape" "$dir/$file"
    fi
    # A lock file taken over is removed by the run; an old one is what is taken over.
    [ "$file" = data/data.dat.lock ] && touch -d '2 minutes ago' "$dir/$file"
    result=$(peak_and_exit "$dir" "$file")
    after=${result% *}
    code=${result#* }
    printf '%-16s %-9s %12s %12s %8s %5s %s\n' "$name" "$shape" "$before" "$after" \
      "$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.1f", a / b }')" "$code" \
      "$([ "$after" -le "$limit_kb" ] && echo yes || echo NO)"
  done
done
