#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program on a demo folder, with the meter-line
# simulator serving on 127.0.0.1:5555 (the import window's default TCP link). Without a display it runs
# the same story on the command line: poll the simulator, import, print the readings table.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
cmake --preset release -DTRL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release

bin="$PWD/build/release/bin"
# The demo's program folder (data/, BackupBD/, template/, help/, settings) lives outside build/, so a
# clean build never deletes its readings. TRL_DEMO_FOLDER chooses another one.
folder="${TRL_DEMO_FOLDER:-${XDG_DATA_HOME:-$HOME/.local/share}/trl-demo}"
mkdir -p "$folder"
cp -rn dist/template dist/help "$folder"/
echo "Demo folder: $folder"
if [ ! -f "$folder/data/data.dat" ]; then
  "$bin/trlctl" gen --readings 20000 --meters 12 --folder "$folder"
fi

# The demo shows every value column and reads meters over TCP from the simulator by default.
if [ ! -f "$folder/settings.ini" ]; then
  printf '%s\r\n' "**************** Файл настроек ****************" \
    "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;" "Параметры соединения по умолчанию:" "tcp/ip;127.0.0.1:5555;1;0" \
    "Время ожидания перед запросом ответа (первичное / повторное), мс:" \
    "COM порт:" 50 10 "Модем:" 500 100 "TCP/IP:" 300 50 \
    "Наименование шаблонов:" "по Форме 1" "по Форме 2" \
    "**************** Конец файла ****************" >"$folder/settings.ini"
fi
if [ ! -f "$folder/clients.ini" ]; then
  printf '%s\r\n' "Перечень клиентов" $'ООО Ромашка\tг. Екатеринбург, ул. Ленина, д. 1\t202601' \
    $'ТСЖ Северное\tг. Екатеринбург, ул. Мира, д. 2\t202602' >"$folder/clients.ini"
fi

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -x "$bin/trlsim" ]; then
  if "$bin/trlsim" --tcp 127.0.0.1:5555 --meter dev=1,serial=202601,diam=32,addr=1,reverse=1 \
       --meter dev=2,serial=202602,diam=50,addr=2 >"$folder/trlsim.log" 2>&1 &
  then
    sim_pid=$!
    sleep 0.5
    echo "Meter-line simulator on 127.0.0.1:5555 (log: $folder/trlsim.log)"
  fi
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/trl" --folder "$folder"
else
  echo "No display: running the command-line demo instead (poll the simulator, import, print the readings)."
  to=$(date +'%d.%m.%y %H:00')
  from=$(date -d '-3 days' +'%d.%m.%y %H:00')
  archive="$folder/demo-archive.txt"
  "$bin/trlctl" poll archive --conn "TCP/IP;127.0.0.1:5555;1" --conn "TCP/IP;127.0.0.1:5555;2;1" \
      --from "$from" --to "$to" --out "$archive" --folder "$folder"
  "$bin/trlctl" import "$archive" --folder "$folder" --on-match keep
  "$bin/trlctl" readings --folder "$folder" --client "" --meter "" --daily --from "$from" --to "$to"
fi
