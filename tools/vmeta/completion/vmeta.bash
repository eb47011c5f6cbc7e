# Bash completion of vmeta: its commands, each command's options, and paths.
# It needs nothing but bash itself, so it also works where bash-completion is not installed.

_vmeta_commands="init track status mv forget show exclude store blob demo help"

# The options of one command, for the word being completed.
_vmeta_options() {
  case "$1" in
    init) echo "--project --part --issues --exclude --help" ;;
    track) echo "--spec --version --uid --help" ;;
    status)
      echo "--short --porcelain -z --xml --view-xml --all --checksums --untracked= --exit-code" \
        "--color= --no-color --help"
      ;;
    mv) echo "--after --help" ;;
    show) echo "--xml --help" ;;
    exclude) echo "--include --help" ;;
    store) echo "--spec --version --uid --keep --placeholders --help" ;;
    blob) echo "--details --help" ;;
    *) echo "--help" ;;
  esac
}

# Files and folders matching the word, folders marked as such so that completion goes on into
# them; after a -C, those of the folder vmeta will run in.
_vmeta_paths() {
  local IFS=$'\n' kind=-f
  [[ "${1:-}" == dirs ]] && kind=-d
  compopt -o filenames 2>/dev/null
  COMPREPLY+=($(cd "${_vmeta_dir:-.}" 2>/dev/null && compgen "$kind" -- "$cur"))
}

_vmeta() {
  local cur="${COMP_WORDS[COMP_CWORD]}"
  local prev="${COMP_WORDS[COMP_CWORD - 1]}"
  COMPREPLY=()

  # The command is the first word that is neither a global option nor the folder of a -C.
  local i=1 command="" at=0 _vmeta_dir=""
  while ((i < COMP_CWORD)); do
    case "${COMP_WORDS[i]}" in
      -C)
        if ((i + 1 < COMP_CWORD)); then
          local next="${COMP_WORDS[i + 1]/#\~/$HOME}"
          if [[ "$next" == /* || -z "$_vmeta_dir" ]]; then
            _vmeta_dir="$next"
          else
            _vmeta_dir="$_vmeta_dir/$next"
          fi
        fi
        ((i += 2))
        ;;
      -*) ((i += 1)) ;;
      *)
        command="${COMP_WORDS[i]}"
        at=$i
        break
        ;;
    esac
  done

  if [[ -z "$command" ]]; then
    if [[ "$prev" == -C ]]; then
      _vmeta_paths dirs
    elif [[ "$cur" == -* ]]; then
      COMPREPLY=($(compgen -W "-C --help --version" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$_vmeta_commands" -- "$cur"))
    fi
    return 0
  fi

  # Values of the options that take one.
  case "$prev" in
    --project | --part | --issues | --exclude | --spec | --version | --uid) return 0 ;;
  esac
  # Bash splits "--color=al" into "--color", "=" and "al".
  local option="" value="$cur" prefix=""
  if [[ "$cur" == "=" ]]; then
    option="$prev" value="" prefix="="
  elif [[ "$prev" == "=" ]]; then
    option="${COMP_WORDS[COMP_CWORD - 2]}"
  fi
  case "$option" in
    --untracked)
      COMPREPLY=($(compgen -P "$prefix" -W "normal all no" -- "$value"))
      return 0
      ;;
    --color)
      COMPREPLY=($(compgen -P "$prefix" -W "auto always never" -- "$value"))
      return 0
      ;;
  esac
  case "$cur" in
    -*)
      COMPREPLY=($(compgen -W "$(_vmeta_options "$command")" -- "$cur"))
      [[ "${COMPREPLY[0]}" == *= ]] && compopt -o nospace 2>/dev/null
      return 0
      ;;
  esac

  # The words after the command that are not options: a subcommand's own verb, then paths.
  local operands=0 j
  for ((j = at + 1; j < COMP_CWORD; j++)); do
    case "${COMP_WORDS[j]}" in
      --project | --part | --issues | --exclude | --spec | --version | --uid) ((j++)) ;;
      -*) ;;
      *) ((operands++)) ;;
    esac
  done
  case "$command" in
    help)
      ((operands == 0)) && COMPREPLY=($(compgen -W "${_vmeta_commands% help}" -- "$cur"))
      ;;
    exclude)
      ((operands == 0)) && COMPREPLY=($(compgen -W "add remove list" -- "$cur"))
      ;;
    store)
      if ((operands == 0)); then
        COMPREPLY=($(compgen -W "get put" -- "$cur"))
      else
        _vmeta_paths
      fi
      ;;
    init | demo) _vmeta_paths dirs ;;
    *) _vmeta_paths ;;
  esac
  return 0
}

complete -F _vmeta vmeta
