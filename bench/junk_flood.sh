#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A server that floods random bytes (from /dev/urandom) at
# `ardune-decode --connect --record` into a 64 MB tmpfs, as a wrong port or a
# modem in the wrong mode would: how much is sent and recorded, when the
# "is this a KISS server?" message comes, and what the disk keeps free. A
# large DISK shows what is recorded when no margin stops it.
# Twice: random bytes as they come, and random bytes without a single FEND.
#   bench/junk_flood.sh [SECONDS] [DISK]   (default 15 s, a 64m tmpfs; needs root)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
size=${2:-64m}
cmake --build build --target ardune-decode >/dev/null
disk=$(mktemp -d)
mount -t tmpfs -o size="$size" tmpfs "$disk" || { echo "cannot mount a tmpfs here (not root?)"; exit 77; }
trap 'umount "$disk"; rmdir "$disk"' EXIT
for mode in random no-fend; do
  rm -f "$disk"/*
  python3 - "$mode" "$seconds" "$disk" build/bin/ardune-decode <<'PY'
import os, resource, socket, subprocess, sys, threading, time
mode, seconds, disk, program = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
port = listener.getsockname()[1]
sent = 0
def serve():
    global sent
    peer, _ = listener.accept()
    try:
        while True:
            chunk = os.urandom(1 << 16)
            if mode == "no-fend":
                chunk = chunk.replace(b"\xc0", b"\x40")
            peer.sendall(chunk)
            sent += len(chunk)
    except OSError:
        pass
threading.Thread(target=serve, daemon=True).start()
start = time.monotonic()
run = subprocess.Popen([program, "--connect", f"127.0.0.1:{port}", "--record", f"{disk}/rec.kss",
                        "--csv", f"{disk}.csv", "--for", str(seconds)], stderr=subprocess.PIPE, text=True)
message = None
for line in run.stderr:
    if message is None and "is this a KISS server?" in line:
        message = (time.monotonic() - start, sent)
run.wait()
st = os.statvfs(disk)
free, total = st.f_bavail * st.f_frsize, st.f_blocks * st.f_frsize
margin = min(total // 50, 500 * 1000 * 1000)
recorded = sum(os.path.getsize(os.path.join(disk, f)) for f in os.listdir(disk))
said = f"after {message[0]:.2f} s, {message[1] / 1e6:.1f} MB sent" if message else "never"
with open(f"{disk}.csv", "rb") as csv:
    records = sum(1 for _ in csv) - 1
os.remove(f"{disk}.csv")
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f"{mode}: {sent / 1e6:.0f} MB sent in {seconds:g} s; {recorded} bytes recorded, {records} records decoded; message {said}; "
      f"{free} bytes free, margin {margin} ({'kept' if free >= margin else 'CROSSED'}); peak memory {peak:.0f} MB")
PY
done
