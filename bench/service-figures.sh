#!/usr/bin/env bash
# The headless service's figures beside the window program's, with the lookup page served locally:
# start to first lookup request (and to ready, quilmipd's line on standard error) over 5 starts
# each; resident memory after check 10 and after the last check at Interval=1 (one check a minute:
# the default 60 checks take an hour); wake-ups per second while idle, between two checks, as
# voluntary and involuntary context switches of all threads.
# Usage: bench/service-figures.sh BUILD_DIR [CHECKS]   (BUILD_DIR a Release build configured with
#        -DQUILMIP_LOOKUP_HOST=127.0.0.1:PORT -DQUILMIP_WEB_HOST=127.0.0.1:PORT
#        -DQUILMIP_LOOKUP_FALLBACKS= -DQUILMIP_LOOKUP6_SERVICES=, so that nothing leaves the machine)
set -euo pipefail
build=$(realpath "$1")
checks=${2:-60}
port=$(sed -n 's/^QUILMIP_LOOKUP_HOST:STRING=127\.0\.0\.1:\([0-9]*\)$/\1/p' "$build/CMakeCache.txt")
[ -n "$port" ] || { echo "$build is not configured with a local lookup host" >&2; exit 1; }
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/www" "$work/app"
cp "$(dirname "$0")/../server/myip.php" "$work/www/"
cp "$build/src/quilmip" "$build/src/quilmipd" "$work/app/"
/usr/bin/php -n -S "127.0.0.1:$port" -t "$work/www" 2>"$work/php.log" &
pids+=($!)
until grep -q 'started' "$work/php.log"; do sleep 0.05; done

now_ms() { date +%s%3N; }
requests() { grep -c 'GET /myip.php' "$work/php.log" || true; }
# The folders of a user of its own, so that no run sees another's lock.
user_env() {
  mkdir -m 700 -p "$1"
  echo "HOME=$1 XDG_RUNTIME_DIR=$1 XDG_DATA_HOME=$1/share QT_QPA_PLATFORM=offscreen"
}
# The service runs with the environment its unit gives it.
unit_env=$(sed -n 's/^Environment=//p' "$(dirname "$0")/../packaging/quilmip.service.in")
program_env() {
  user_env "$2"
  [ "$1" = quilmipd ] && echo "$unit_env"
  true
}
# Context switches of each thread, "thread count" a line.
switches() {
  for task in /proc/"$1"/task/*; do
    awk -v t="${task##*/}" '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print t, n}' \
      "$task/status" 2>/dev/null || true
  done
}
# Wake-ups a second between two samples of switches: a thread's own growth, all of it for a thread
# that came meanwhile (one that ended meanwhile takes its last ones along).
wakeups() {
  awk -v s="$3" 'NR == FNR {before[$1] = $2; next} {n += $2 - before[$1]} END {printf "%.2f", n / s}' \
    <(echo "$1") <(echo "$2")
}
rss_kib() { awk '/^VmRSS/ {print $2}' /proc/"$1"/status; }

echo "start to first lookup request (and to the ready line), 5 starts each:"
for program in quilmipd quilmip; do
  for run in 1 2 3 4 5; do
    home="$work/start-$program-$run"
    before=$(requests)
    start=$(now_ms)
    env $(program_env "$program" "$home") "$work/app/$program" 2>"$home.err" &
    pid=$!
    until [ "$(requests)" -gt "$before" ]; do sleep 0.002; done
    looked_up=$(now_ms)
    line=""
    if [ "$program" = quilmipd ]; then
      until grep -q '^Bereit' "$home.err"; do sleep 0.002; done
      line=", ready after $(($(now_ms) - start)) ms"
    fi
    kill -TERM $pid
    wait $pid
    echo "  $program run $run: first lookup request after $((looked_up - start)) ms$line"
  done
done

echo "window program, offscreen, one minute after its start:"
home="$work/window-idle"
env $(user_env "$home") "$work/app/quilmip" 2>/dev/null &
pid=$!
pids+=($pid)
sleep 5
first=$(switches $pid)
sleep 50
echo "  RSS $(rss_kib $pid) KiB, wake-ups $(wakeups "$first" "$(switches $pid)" 50) a second"
kill -TERM $pid
wait $pid || true

echo "quilmipd at Interval=1, $checks checks (one a minute):"
home="$work/service"
env $(user_env "$home") "$work/app/quilmipd" --set Einstellungen/Interval=1 >/dev/null
env $(program_env quilmipd "$home") "$work/app/quilmipd" 2>"$home.err" &
pid=$!
pids+=($pid)
# The background start opens the file a moment later.
made() { cat "$home.err" 2>/dev/null | grep -c ' IP: ' || true; }
until [ "$(made)" -ge 10 ]; do sleep 1; done
rss10=$(rss_kib $pid)
sleep 5
first=$(switches $pid)
sleep 50
idle=$(wakeups "$first" "$(switches $pid)" 50)
until [ "$(made)" -ge "$checks" ]; do sleep 1; done
sleep 5
echo "  RSS after check 10: $rss10 KiB, after check $checks: $(rss_kib $pid) KiB"
echo "  wake-ups while idle (50 s between checks 10 and 11): $idle a second"
echo "  threads $(ls /proc/$pid/task | wc -l), descriptors $(ls /proc/$pid/fd | wc -l)"
kill -TERM $pid
wait $pid
