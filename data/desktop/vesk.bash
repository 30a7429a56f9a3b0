# bash completion for vesk: the words come from vesk itself ("vesk __complete WORDS...").
_vesk() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    case $prev in
    --catalogue | --to)
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    --kind)
        COMPREPLY=($(compgen -W "firmware app file" -- "$cur"))
        return
        ;;
    --host | --cmd-port | --file-port | --udp-port | --broadcast | --ip | --mask | --gateway | \
        --scene | --timer | --panel | --device | --port | --values | --time | --count | \
        --seconds | --jobs | --timeout | --remote | --name)
        return
        ;;
    esac
    local words
    words=$("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD-1}" 2>/dev/null)
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(grep -e '^-' <<<"$words")" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$(grep -v -e '^-' <<<"$words")" -- "$cur"))
        # Project files and other paths are the positional arguments.
        [ ${#COMPREPLY[@]} -eq 0 ] && COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _vesk vesk
