# Shared by the scripts that run the program under a Unix locale of their
# own; sourced, not run. Wine takes a program's Windows locale from the Unix
# locale that the program starts in, and with it the international settings
# that the program reads (HKCU\Control Panel\International, which is also
# win.ini's [intl]: the decimal separator "sDecimal", the date forms). A
# locale that the system lacks is made with glibc's localedef from the
# definitions of Debian's package locales.

# Makes each locale NAME (such as de_DE.UTF-8) in the folder DIR unless it is
# there; 1 when one cannot be made.
make_locales() {  # dir name...
  local dir=$1 name
  shift
  mkdir -p "$dir" || return 1
  for name in "$@"; do
    [ -d "$dir/$name" ] || localedef -i "${name%%.*}" -f "${name#*.}" "$dir/$name" >/dev/null 2>&1 || return 1
  done
}
