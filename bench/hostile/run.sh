#!/usr/bin/env bash
# Peak resident memory of every reader of the program's input files against a hostile file of SIZE_MB
# (default 100) in three shapes — blank lines only, one line without any line end, random bytes — side
# by side with the same command on a proper small file (the baseline). The shipped trlctl is started as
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

# A proper program folder: a small database, clients, settings, an archive table, a template.
base="$work/base"
mkdir -p "$base"
"$trlctl" gen --folder "$base" --readings 2000 --meters 4 >/dev/null 2>&1
printf 'Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t1001\r\n' >"$base/clients.ini"
printf 'Архивные показания приборов учета\r\nN\t№ прибора\td, мм\tДата показаний\tV, м3\tVрев, м3\tt наработки, ч:мин\tПримечание\tПараметры соединения\r\n1\t1001\t15\t01.02.24 10:00\t12,5\t0\t1234:05\t\tCOM1;;1;0\r\n' >"$base/arch.txt"
printf '<html><body>#client# #meter#</body></html>\r\n' >"$base/tpl.htm"
printf 'Список соединений\r\n1\r\n1\tTCP/IP;127.0.0.1:1;1;0\t1\tНет\r\n' >"$base/list.lst"
"$trlctl" import "$base/arch.txt" --folder "$base" >/dev/null 2>&1
# Settings as the desktop program writes them (poll reads them; the link fails at once, nobody listens).
printf '**************** Файл настроек ****************\r\n0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;\r\nПараметры соединения по умолчанию:\r\n\r\n' >"$base/settings.ini"

peak() { # command... -> peak resident set in kB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}

# reader name, the file of the program folder it reads, and the command that reads it (FILE stands for
# the file's path, DIR for the program folder).
readers=(
  "data.dat|data/data.dat|$trlctl meters --folder DIR"
  "clients.ini|clients.ini|$trlctl import DIR/arch.txt --folder DIR --on-match keep"
  "settings.ini|settings.ini|$trlctl poll identity --conn TCP/IP;127.0.0.1:1;1;0 --folder DIR"
  "archive file|hostile.txt|$trlctl import FILE --folder DIR --on-match keep"
  "report template|tpl.htm|$trlctl report --template FILE --client x --meter x --out DIR/out.htm --folder DIR"
  "connection list|list.lst|$hostileread FILE"
)
printf '%-16s %-9s %12s %12s %8s\n' reader shape "baseline kB" "hostile kB" ratio
for entry in "${readers[@]}"; do
  IFS='|' read -r name file cmd <<<"$entry"
  for shape in blank oneline random; do
    dir="$work/run"
    rm -rf "$dir"
    cp -r "$base" "$dir"
    [ "$file" = hostile.txt ] && cp "$base/arch.txt" "$dir/hostile.txt"
    run=${cmd//DIR/$dir}
    run=${run//FILE/$dir/$file}
    # shellcheck disable=SC2086
    before=$(peak $run)
    cp "$work/$shape" "$dir/$file"
    # shellcheck disable=SC2086
    after=$(peak $run)
    printf '%-16s %-9s %12s %12s %8s\n' "$name" "$shape" "$before" "$after" \
      "$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.1f", a / b }')"
  done
done
