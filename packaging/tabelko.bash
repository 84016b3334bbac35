# bash completion for tabelko: its options, then the one file it takes.

_tabelko() {
    local cur=${COMP_WORDS[COMP_CWORD]} i after_dashes=0
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        # The file is already there.
        if ((after_dashes)) || [[ ${COMP_WORDS[i]} != -* ]]; then
            return 0
        fi
        [[ ${COMP_WORDS[i]} == -- ]] && after_dashes=1
    done
    if ((!after_dashes)) && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--help -h --version --' -- "$cur")
        return 0
    fi
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _tabelko tabelko
