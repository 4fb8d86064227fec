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

    # The command and, for get and set, the setting: the first words that are not options.
    local i command="" setting=""
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -* ]] && continue
        if [[ -z $command ]]; then
            command=${words[i]}
        elif [[ -z $setting && ( $command == get || $command == set ) ]]; then
            setting=${words[i]}
        fi
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --json --help --version" -- "$cur"))
        return
    fi

    # Serial numbers of the connected devices, when a driver answers.
    _zel_usb_ctl_serials() {
        zel-usb-ctl get order 2>/dev/null
    }

    case $command in
        help)
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            ;;
        status | devices | watch)
            COMPREPLY=($(compgen -W "--json --help" -- "$cur"))
            ;;
        channels)
            if [[ $prev == --device ]]; then
                COMPREPLY=($(compgen -W "$(_zel_usb_ctl_serials)" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "--input --output --device --json --help" -- "$cur"))
            fi
            ;;
        get | set)
            if [[ -z $setting ]]; then
                COMPREPLY=($(compgen -W "$settings --help" -- "$cur"))
                return
            fi
            case $setting in
                order | device-name)
                    COMPREPLY=($(compgen -W "$(_zel_usb_ctl_serials)" -- "$cur"))
                    ;;
                channel-name)
                    COMPREPLY=($(compgen -W "--input --output" -- "$cur"))
                    ;;
                include-device-name)
                    [[ $command == set ]] && COMPREPLY=($(compgen -W "on off" -- "$cur"))
                    ;;
                stream-depth | asio-depth | wdm-depth)
                    [[ $command == set ]] && COMPREPLY=($(compgen -W "1ms 2ms 4ms 8ms 16ms" -- "$cur"))
                    ;;
                clock-source)
                    if [[ $command == set ]]; then
                        local IFS=$'\n'
                        COMPREPLY=($(compgen -W "$(zel-usb-ctl get clock-source 2>/dev/null | sed 's/^..[0-9]*  //')" -- "$cur"))
                    fi
                    ;;
            esac
            [[ $command == get && $cur == -* ]] && COMPREPLY+=($(compgen -W "--json" -- "$cur"))
            ;;
    esac
}
complete -F _zel_usb_ctl zel-usb-ctl
