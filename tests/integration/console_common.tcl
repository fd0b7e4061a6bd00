# Shared steps of the telnet client tests: start the program with a listener
# on a free port, drive one console session through a real telnet client.
#
# Usage from a test script: source this file, then
#   console_session <client command words...>
# Arguments of the test script: <path of brelk> <source dir>.

set timeout 20
# The session shows in the test log, for a failure to be read there.
log_user 1

proc fail {message} {
    global brelk_pid root
    puts "FAIL: $message"
    catch {exec kill $brelk_pid}
    catch {file delete -force $root}
    exit 1
}

# A TCP port that is free at the moment, taken below the host's ephemeral
# range (an outgoing connection could take a port from that range before the
# program binds it), from a place in the range of this process's own.
proc free_port {} {
    set low 10240
    set high 32768
    catch {
        set f [open /proc/sys/net/ipv4/ip_local_port_range]
        set high [expr {min($high, [lindex [read $f] 0])}]
        close $f
    }
    if {$high > $low + 1024} {
        set start [expr {[pid] * 7919}]
        for {set i 0} {$i < 4096} {incr i} {
            set port [expr {$low + ($start + $i) % ($high - $low)}]
            if {![catch {socket -server {apply {{c a p} {close $c}}} -myaddr 0.0.0.0 $port} s]} {
                close $s
                return $port
            }
        }
    }
    set s [socket -server {apply {{c a p} {close $c}}} -myaddr 0.0.0.0 0]
    set port [lindex [fconfigure $s -sockname] 2]
    close $s
    return $port
}

proc start_brelk {binary} {
    global brelk brelk_pid root port
    set root [exec mktemp -d /tmp/brelk-telnet-XXXXXX]
    set port [free_port]
    set brelk_pid [spawn $binary --clock fast --root $root --port $port --listen]
    set brelk $spawn_id
    expect {
        -i $brelk -ex "\[status\] Waiting for connection ..." {}
        -i $brelk timeout { fail "the program did not start listening" }
        -i $brelk eof { fail "the program ended before listening" }
    }
}

# Waits for an exact text from the telnet client.
proc want {text what} {
    global tn
    expect {
        -i $tn -ex $text {}
        -i $tn timeout { fail "no $what (waiting for '$text')" }
        -i $tn eof { fail "telnet ended while waiting for $what" }
    }
}

proc console_session {args} {
    global tn brelk brelk_pid root port argv
    start_brelk [lindex $argv 0]

    eval spawn $args 127.0.0.1 $port
    set tn $spawn_id

    # The greeting and the first prompt.
    want "Welcome, this is GNU/Brelk running on WindowsCE v" "greeting"
    want "Enter 'HELP' for a short command summary." "help hint"
    want "-----------------" "dashes"
    want "FB1: form=" "raw frame buffer line"
    want "FB0: form=" "game frame buffer line"
    want "Brelk(1)# " "first prompt"

    # The command summary, from its first to its last entry.
    send -i $tn "HELP\r"
    want "----=====****** A summary of Brelk commands: ******=====----" "help header"
    want "RUNSCRIPT scriptname" "help body"
    want "WHAMI" "last help entry"
    want "Brelk(2)# " "prompt 2"

    send -i $tn "PRINT \"sum=%d\" 2+3\r"
    want "\r\nsum=5\r\n" "PRINT output"
    want "Brelk(3)# " "prompt 3"

    # Backspace: the device moves left, blanks and moves left again; the
    # corrected line is what runs.
    send -i $tn "PRINT \"abx\x7fc\""
    want "PRINT \"abx\x1b\[D \x1b\[Dc\"" "echo of the edited line"
    send -i $tn "\r"
    want "\r\nabc\r\n" "output of the edited line"
    want "Brelk(4)# " "prompt 4"

    send -i $tn "QUIT\r"
    expect {
        -i $tn eof {}
        -i $tn timeout { fail "QUIT did not end the connection" }
    }
    catch {wait -i $tn}

    expect {
        -i $brelk -re {\[log\] Connection from 127\.0\.0\.1:[0-9]+ terminated} {}
        -i $brelk timeout { fail "no terminated line in the log" }
    }
    exec kill $brelk_pid
    catch {wait -i $brelk}
    file delete -force $root
    puts "PASS"
    exit 0
}
