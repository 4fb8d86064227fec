#!/usr/bin/env bash
# zel-usb-ctl's bash completion against the substitute driver: for each command line
# typed so far, the words offered, as bash would insert them.
# usage: completion-test.sh BIN_DIR COMPLETION_FILE
set -uo pipefail
bin=$1 completion=$2

work=$(mktemp -d /tmp/zel-completion-XXXXXX)
daemon_pid=""
cleanup() {
    [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data PATH=$bin:$PATH
mkdir -m 700 "$XDG_RUNTIME_DIR"
zel-usb-simdriver serve 2>"$work/daemon.log" &
daemon_pid=$!
up=""
for _ in $(seq 200); do zel-usb-simdriver dump >/dev/null 2>&1 && up=1 && break; sleep 0.1; done
[ -n "$up" ] || { cat "$work/daemon.log"; echo "FAIL: the driver did not start"; exit 1; }
zel-usb-simdriver plug --serial A1 >/dev/null
zel-usb-simdriver plug --serial B2 >/dev/null

# shellcheck source=/dev/null
source "$completion"

failed=0 passed=0
# expect LINE WORDS: LINE is what was typed (completion at its end, after its last
# space); WORDS the offers, one "|" between them, sorted.
expect() {
    local line=$1 want=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    # A typed escaped blank stays inside its word, as bash splits it.
    COMP_WORDS=("${COMP_WORDS[@]//@/ }")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=${line//@/ }
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _zel_usb_ctl
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
    if [ "$got" = "$want" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: '$line': offered '$got', expected '$want'"
        failed=$((failed + 1))
    fi
}

# In LINE, "@" stands for a blank inside one word (Word\ C as typed).
table() {
    expect "zel-usb-ctl " "channels|devices|get|help|set|status|watch"
    expect "zel-usb-ctl -" "--help|--json|--version"
    expect "zel-usb-ctl --json -" "--help|--version"
    expect "zel-usb-ctl se" "set"
    expect "zel-usb-ctl set r" "rate"
    expect "zel-usb-ctl set rate " "44100|48000|88200|96000"
    expect "zel-usb-ctl set rate 4" "44100|48000"
    expect "zel-usb-ctl get rate " ""
    expect "zel-usb-ctl set clock-source " 'Internal|S/PDIF|Word\ Clock'
    expect "zel-usb-ctl set clock-source Wo" 'Word\ Clock'
    expect "zel-usb-ctl set clock-source Word\@C" 'Word\ Clock'
    expect "zel-usb-ctl set clock-source \"Wo" 'Word\ Clock'
    expect "zel-usb-ctl set clock-source Internal " ""
    expect "zel-usb-ctl set include-device-name " "off|on"
    expect "zel-usb-ctl set order " "A1|B2"
    expect "zel-usb-ctl set order B2 " "A1"
    expect "zel-usb-ctl get device-name " "A1|B2"
    expect "zel-usb-ctl set channel-name --input " "A1|B2"
    expect "zel-usb-ctl set channel-name -" "--input|--output"
    expect "zel-usb-ctl set channel-name --output -" ""
    expect "zel-usb-ctl get channel-name --input -" "--json"
    expect "zel-usb-ctl get rate --json -" ""
    expect "zel-usb-ctl channels --input -" "--device|--help|--json"
    expect "zel-usb-ctl channels --device " "A1|B2"
    expect "zel-usb-ctl channels --device A1 --json -" "--help|--input|--output"
    expect "zel-usb-ctl status --json -" "--help"
    expect "zel-usb-ctl help " "channels|devices|get|help|set|status|watch"
}
table
# Once more as an interactive shell has it: with bash-completion's helpers loaded.
if [ -f /usr/share/bash-completion/bash_completion ]; then
    # shellcheck source=/dev/null
    source /usr/share/bash-completion/bash_completion
    source "$completion"
    table
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
