# bash completion for zel-usb-ctl
_zel_usb_ctl() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }

    local commands="status devices channels get set watch help"
    local settings="stream-depth asio-depth wdm-depth rate clock-source order device-name channel-name include-device-name"

    # The command, for get and set the setting, and the values after it: the words that
    # are not options. Options already given are not offered again.
    local i command="" setting="" given=" "
    local -a values=()
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -* ]]; then
            given+="${words[i]} "
            [[ ${words[i]} == --device ]] && ((i++))
        elif [[ -z $command ]]; then
            command=${words[i]}
        elif [[ -z $setting && ( $command == get || $command == set ) ]]; then
            setting=${words[i]}
        else
            values+=("${words[i]}")
        fi
    done

    # Offers the words of $1 (one per line) that start with what was typed, quoted for the
    # shell: "Word Clock" goes in as Word\ Clock.
    _zel_usb_ctl_offer() {
        local word IFS=$'\n'
        # What was typed so far, without its quoting: Word\ C, "Word C and 'Word C.
        local typed=${cur//\\ / }
        typed=${typed#[\"\']}
        for word in $1; do
            [[ $word == "$typed"* ]] && COMPREPLY+=("$(printf '%q' "$word")")
        done
    }
    # The options of $1 that were not given yet; --input and --output exclude each other.
    _zel_usb_ctl_options() {
        local option
        for option in $1; do
            [[ $given == *" $option "* ]] && continue
            [[ ( $option == --input || $option == --output ) &&
               ( $given == *" --input "* || $given == *" --output "* ) ]] && continue
            _zel_usb_ctl_offer "$option"
        done
    }
    # What the driver offers, when one answers.
    _zel_usb_ctl_serials() { zel-usb-ctl get order 2>/dev/null; }
    _zel_usb_ctl_sources() { zel-usb-ctl get clock-source 2>/dev/null | sed 's/^..[0-9]*  //'; }
    _zel_usb_ctl_rates() {
        zel-usb-ctl --json get rate 2>/dev/null | sed -n '/"rates_hz"/,/]/p' | grep -o '[0-9][0-9]*'
    }

    COMPREPLY=()
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            _zel_usb_ctl_options "--json --help --version"
        else
            _zel_usb_ctl_offer "${commands// /$'\n'}"
        fi
        return
    fi

    case $command in
        help)
            [[ ${#values[@]} -eq 0 && -z $setting ]] && _zel_usb_ctl_offer "${commands// /$'\n'}"
            ;;
        status | devices | watch)
            _zel_usb_ctl_options "--json --help"
            ;;
        channels)
            if [[ $prev == --device ]]; then
                _zel_usb_ctl_offer "$(_zel_usb_ctl_serials)"
            else
                _zel_usb_ctl_options "--input --output --device --json --help"
            fi
            ;;
        get | set)
            if [[ -z $setting ]]; then
                if [[ $cur == -* ]]; then
                    _zel_usb_ctl_options "--help"
                else
                    _zel_usb_ctl_offer "${settings// /$'\n'}"
                fi
                return
            fi
            if [[ $cur == -* ]]; then
                local options=""
                [[ $setting == channel-name ]] && options="--input --output"
                [[ $command == get ]] && options+=" --json"
                _zel_usb_ctl_options "$options"
                return
            fi
            local n=${#values[@]}
            case $setting in
                order)
                    [[ $command == set ]] && _zel_usb_ctl_offer "$(_zel_usb_ctl_serials |
                        grep -vxF -f <(printf '%s\n' "${values[@]}"))"
                    ;;
                device-name)
                    ((n == 0)) && _zel_usb_ctl_offer "$(_zel_usb_ctl_serials)"
                    ;;
                channel-name)
                    ((n == 0)) && _zel_usb_ctl_offer "$(_zel_usb_ctl_serials)"
                    ;;
                include-device-name)
                    [[ $command == set ]] && ((n == 0)) && _zel_usb_ctl_offer $'on\noff'
                    ;;
                stream-depth | asio-depth | wdm-depth)
                    [[ $command == set ]] && ((n == 0)) && _zel_usb_ctl_offer $'1ms\n2ms\n4ms\n8ms\n16ms'
                    ;;
                rate)
                    [[ $command == set ]] && ((n == 0)) && _zel_usb_ctl_offer "$(_zel_usb_ctl_rates)"
                    ;;
                clock-source)
                    [[ $command == set ]] && ((n == 0)) && _zel_usb_ctl_offer "$(_zel_usb_ctl_sources)"
                    ;;
            esac
            ;;
    esac
}
complete -F _zel_usb_ctl zel-usb-ctl
