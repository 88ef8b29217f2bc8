#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A link that dies without a word: ardune-decode --connect receives from a
# KISS server in another network namespace over a veth pair; the server's
# end of the link is then taken down, so that neither FIN nor RST ever comes.
# The client must say the link is lost within its keepalive time, and
# receive again once the link is back.
# Usage: dead_link.sh ARDUNE_DECODE CAPTURE.kss
# Needs root and `ip` (iproute2); exits 77 (skipped) without them.
set -euo pipefail
[ -n "${ARDUNE_TRACE:-}" ] && set -x
decode=$1
capture=$2

if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null || ! command -v python3 >/dev/null; then
  echo "dead_link: skipped: needs root, ip (iproute2) and python3 to make network namespaces"
  exit 77
fi

srv=ardune-srv-$$
cli=ardune-cli-$$
srv_if=ards$$
cli_if=ardc$$
net=10.231.$(($$ % 250)).
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$srv" 2>/dev/null || true
  ip netns del "$cli" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if ! ip netns add "$srv" || ! ip netns add "$cli"; then
  echo "dead_link: skipped: cannot make network namespaces here"
  exit 77
fi
ip link add "$srv_if" netns "$srv" type veth peer name "$cli_if" netns "$cli"
ip -n "$srv" addr add "${net}1/30" dev "$srv_if"
ip -n "$cli" addr add "${net}2/30" dev "$cli_if"
for ns in "$srv" "$cli"; do ip -n "$ns" link set lo up; done
ip -n "$srv" link set "$srv_if" up
ip -n "$cli" link set "$cli_if" up

# The server: each client gets the capture over and over, a piece every 50 ms.
cat >"$work/server.py" <<'PY'
import socket, sys, threading, time
data = open(sys.argv[2], "rb").read()
def serve(peer):
    try:
        while True:
            for i in range(0, len(data), 512):
                peer.sendall(data[i:i + 512])
                time.sleep(0.05)
    except OSError:
        peer.close()
listener = socket.create_server((sys.argv[1], 8001))
while True:
    peer, _ = listener.accept()
    threading.Thread(target=serve, args=(peer,), daemon=True).start()
PY
ip netns exec "$srv" python3 "$work/server.py" "${net}1" "$capture" &
pids+=($!)
sleep 0.5

# Dead after 2 s idle + 2 probes 1 s apart: 4 s.
ip netns exec "$cli" env ARDUNE_TEST_KEEPALIVE=2,1,2 ARDUNE_TEST_CONNECT_TIMEOUT=2 \
  "$decode" --connect "${net}1:8001" --csv "$work/out.csv" --decimal-separator . 2>"$work/err.txt" &
pids+=($!)

lines() { [ -f "$work/out.csv" ] && wc -l <"$work/out.csv" || echo 0; }
wait_for() { # wait_for SECONDS COMMAND...: true once COMMAND is, within SECONDS
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}
more_than() { [ "$(lines)" -gt "$1" ]; }
said() { grep -qF "$1" "$work/err.txt"; }
fail() { echo "dead_link: $1"; echo "--- ardune-decode said:"; cat "$work/err.txt"; exit 1; }

wait_for 10 more_than 5 || fail "no records received"
echo "receiving: $(lines) lines"

ip -n "$srv" link set "$srv_if" down
start=$(date +%s.%N)
lost="connection lost: no answer from ${net}1:8001 for 4 s; retrying in 3 s"
wait_for 15 said "$lost" || fail "the dead link was not noticed within 15 s"
noticed=$(python3 -c "print(f'{$(date +%s.%N) - $start:.1f}')")
echo "dead link noticed after ${noticed} s (keepalive: 2 s idle, 2 probes 1 s apart)"

before=$(lines)
ip -n "$srv" link set "$srv_if" up
wait_for 20 more_than $((before + 5)) || fail "nothing received after the link came back"
[ "$(grep -c "^ardune-decode: connected to ${net}1:8001" "$work/err.txt")" -ge 2 ] || fail "no second connection"
echo "receiving again: $(lines) lines"
echo "--- ardune-decode said:"
cat "$work/err.txt"
