# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for artshow, reqgen and ansiscreen. The options are read from the program's
# own --help, so they follow the program the completion runs.

_staticdelirium_options() {
  "$1" --help 2>/dev/null |
    grep -oE '(^|[[:space:]([|,])--?[A-Za-z][-A-Za-z0-9]*(=[A-Za-z0-9:]+)?' |
    sed -E 's/^[^-]+//' | sort -u
}

_staticdelirium() {
  local cur prev=${COMP_WORDS[COMP_CWORD - 1]} word line=${COMP_LINE:0:COMP_POINT}
  # The word as typed: bash breaks --aspect=4:3 into three words at = and :.
  cur=${line##*[[:space:]]}
  COMPREPLY=()
  # After --, only names.
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    if [ "$word" = "--" ]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
    fi
  done
  if [ "$1" = ansiscreen ]; then
    case $prev in
      --mode)
        mapfile -t COMPREPLY < <(compgen -W "80x25 80x50 40x25" -- "$cur")
        return
        ;;
      --dots)
        mapfile -t COMPREPLY < <(compgen -W "8 9" -- "$cur")
        return
        ;;
      --lines) return ;;
      --png | --cells)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    esac
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_staticdelirium_options "$1")" -- "$cur")
    # bash puts a reply in place of what follows the last = or : only.
    local broken=${cur%"${cur##*[=:]}"}
    COMPREPLY=("${COMPREPLY[@]#"$broken"}")
    return
  fi
  case $1 in
    reqgen) ;;
    *)
      # artshow: a pack's folder or ZIP, or one of its files; ansiscreen: the file to play.
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      ;;
  esac
}

complete -F _staticdelirium artshow reqgen ansiscreen
