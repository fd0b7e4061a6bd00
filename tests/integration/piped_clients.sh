#!/usr/bin/env bash
# Piped sessions through real clients: inetutils telnet, busybox telnet and
# nc (its lines ended by CR LF, and by LF alone) each get HELP, a PRINT and
# QUIT in one write on their standard input and must show every answer
# before the device closes the connection.
# Arguments: <path of brelk> <source dir>.
set -u
brelk=$1
root=$(mktemp -d /tmp/brelk-piped-XXXXXX)
brelk_pid=
cleanup() {
    [ -n "$brelk_pid" ] && kill "$brelk_pid" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- transcript ---"
    cat "$root/transcript"
    exit 1
}

# A free port below the host's ephemeral range, which outgoing connections
# take their ports from.
port=$(python3 - <<'PY'
import os, socket
low, high = 10240, 32768
try:
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        high = min(high, int(f.read().split()[0]))
except (OSError, ValueError):
    pass
candidates = [low + (os.getpid() * 7919 + i) % (high - low) for i in range(4096)] \
    if high > low + 1024 else []
for port in candidates + [0]:
    s = socket.socket()
    try:
        s.bind(("0.0.0.0", port))
        print(s.getsockname()[1])
        break
    except OSError:
        pass
    finally:
        s.close()
PY
)
"$brelk" --clock fast --root "$root" --port "$port" >"$root/transcript" 2>&1 &
brelk_pid=$!

# The n-th start of the listener (the front-end presses Listen again after
# every connection).
wait_listener() {
    for _ in $(seq 1 500); do
        [ "$(grep -c '^\[status\] Waiting for connection \.\.\.$' "$root/transcript")" -ge "$1" ] &&
            return 0
        sleep 0.02
    done
    fail "listener $1 did not start"
}

# session N EOL CLIENT...: the lines, each ended by EOL, go to the client in
# one write; its input stays open until it ends, as a terminal's would, so
# that only the device's close ends the session. The telnet clients turn a
# line end into CR LF themselves; nc passes the bytes as they are.
session() {
    local n=$1 eol=$2
    shift 2
    wait_listener "$n"
    local fifo=$root/in.$n out=$root/out.$n
    local lines="HELP${eol}PRINT \"x=%d\" 7${eol}QUIT${eol}"
    local rc
    if [ "$1" = nc ]; then
        # nc reads its input to the end and then waits for the device.
        printf "%b" "$lines" | timeout 20 "$@" 127.0.0.1 "$port" >"$out" 2>&1
        rc=$?
    else
        mkfifo "$fifo"
        timeout 20 "$@" 127.0.0.1 "$port" <"$fifo" >"$out" 2>&1 &
        local client=$!
        exec 3>"$fifo"
        printf "%b" "$lines" >&3
        wait "$client"
        rc=$?
        exec 3>&-
    fi
    [ $rc -ne 124 ] || fail "$* did not end: the device never closed the connection"
    # Every answer, whole lines: the help's last entry, the PRINT, the echo
    # of QUIT after the third prompt.
    tr -d '\r' <"$out" >"$out.lines"
    grep -qx 'WHAMI' "$out.lines" || fail "$*: the help text did not arrive whole"
    grep -qx 'x=7' "$out.lines" || fail "$*: the PRINT output is missing"
    grep -aq 'Brelk([0-9]*)# QUIT$' "$out.lines" || fail "$*: the echo of QUIT is missing"
    echo "ok: $*"
}

# exact N: nc with lines ended by LF alone, as a pipe gives them. From the
# telnet offer on, the session is exactly the prompts, the echoes and the
# answers, whole lines each.
exact() {
    local n=$1
    wait_listener "$n"
    local out=$root/out.$n want=$root/want.$n
    printf 'PRINT 1\nPRINT "%%d" 2+3\nQUIT\n' | timeout 20 nc 127.0.0.1 "$port" >"$out" 2>&1
    [ $? -ne 124 ] || fail "nc with LF did not end: the device never closed the connection"
    printf '\377\373\001\377\373\003\377\375\003Brelk(1)# PRINT 1\r\n1\r\n' >"$want"
    printf 'Brelk(2)# PRINT "%%d" 2+3\r\n5\r\nBrelk(3)# QUIT\r\n' >>"$want"
    tail -c "$(stat -c %s "$want")" "$out" | cmp -s - "$want" ||
        fail "nc with LF: the session differs: $(od -c "$out" | tail -n 12)"
    grep -aq '^FB0: form=' "$out" || fail "nc with LF: the greeting is missing"
    echo "ok: nc, LF line ends, exact"
}

session 1 '\n' telnet
session 2 '\n' busybox telnet
session 3 '\r\n' nc
session 4 '\n' nc
exact 5
echo PASS
