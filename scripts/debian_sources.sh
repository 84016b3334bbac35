# Source entries (deb-src) for Debian's archives, so that apt-get source
# fetches Debian's own source packages.  Sourced by scripts/setup.sh, which
# sets $sudo.  The machine's own entries are left as they are: the deb-src
# entries go into a file of their own beside them, copied from the entries
# of Debian's archives (same URIs, suites, components and keys), in the
# format the machine uses.  Nothing is added where apt-get source already
# finds the packages.

TABELKO_SOURCES_FILE=/etc/apt/sources.list.d/tabelko-deb-src

# The archives apt knows as Debian's (origin Debian), one URI a line.
debian_archive_uris() {
  apt-cache policy 2>/dev/null | awk '
    $1 ~ /^[0-9]+$/ && $2 ~ /:\/\// { uri = $2; sub(/\/$/, "", uri); next }
    $1 == "release" && uri != "" && $2 ~ /(^|,)o=Debian(,|$)/ { print uri }
    $1 != "release" { uri = "" }' | sort -u
}

# Every enabled deb822 stanza of type deb for one of |1| (URIs), as deb-src.
deb822_source_entries() {
  local uris="$1"
  shift
  awk -v uris="$uris" '
    BEGIN { RS = ""; n = split(uris, u, "\n"); for (i = 1; i <= n; i++) debian[u[i]] = 1 }
    {
      out = ""; binary = 0; ours = 0; enabled = 1
      m = split($0, line, "\n")
      for (i = 1; i <= m; i++) {
        if (line[i] ~ /^[ \t]*#/) continue
        k = split(line[i], f, /[ \t]+/)
        key = tolower(f[1])
        if (key == "types:") { for (j = 2; j <= k; j++) if (f[j] == "deb") binary = 1; line[i] = "Types: deb-src" }
        if (key == "uris:") for (j = 2; j <= k; j++) { uri = f[j]; sub(/\/$/, "", uri); if (uri in debian) ours = 1 }
        if (key == "enabled:" && tolower(f[2]) == "no") enabled = 0
        out = out line[i] "\n"
      }
      if (binary && ours && enabled) printf "%s\n", out
    }' "$@"
}

# Every one-line entry of type deb for one of |1| (URIs), as deb-src.
list_source_entries() {
  local uris="$1"
  shift
  awk -v uris="$uris" '
    BEGIN { n = split(uris, u, "\n"); for (i = 1; i <= n; i++) debian[u[i]] = 1 }
    $1 == "deb" {
      rest = $0; sub(/^[ \t]*deb[ \t]+/, "", rest)
      uri = rest; sub(/^\[[^]]*\][ \t]*/, "", uri); sub(/[ \t].*/, "", uri); sub(/\/$/, "", uri)
      if (uri in debian) print "deb-src " rest
    }' "$@"
}

have_debian_sources() {
  apt-get source --print-uris -qq --only-source libzip 2>/dev/null | grep -q '\.dsc'
}

add_debian_source_entries() {
  have_debian_sources && return 0
  if [[ ! -e "$TABELKO_SOURCES_FILE.sources" && ! -e "$TABELKO_SOURCES_FILE.list" ]]; then
    local uris deb822=() lists=() entries file
    uris=$(debian_archive_uris)
    [[ -n "$uris" ]] || { $sudo apt-get update -q && uris=$(debian_archive_uris); }
    [[ -n "$uris" ]] || { echo "setup: apt knows no Debian archive (apt-get update first?)" >&2; return 1; }
    shopt -s nullglob
    deb822=(/etc/apt/sources.list.d/*.sources)
    lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    shopt -u nullglob
    local existing=()
    for file in "${lists[@]}"; do [[ -f "$file" ]] && existing+=("$file"); done
    entries=""
    ((${#deb822[@]})) && entries=$(deb822_source_entries "$uris" "${deb822[@]}")
    if [[ -n "$entries" ]]; then
      file="$TABELKO_SOURCES_FILE.sources"
    else
      ((${#existing[@]})) && entries=$(list_source_entries "$uris" "${existing[@]}")
      file="$TABELKO_SOURCES_FILE.list"
    fi
    [[ -n "$entries" ]] || { echo "setup: no entry of Debian's archives to copy as deb-src" >&2; return 1; }
    printf '# Debian'"'"'s source packages, for apt-get source (added by Tabelko'"'"'s\n# scripts/setup.sh beside the entries of the same archives).\n%s\n' \
      "$entries" | $sudo tee "$file" >/dev/null
    echo "setup: added $file"
  fi
  $sudo apt-get update -q
  have_debian_sources || { echo "setup: apt-get source still finds no Debian source package" >&2; return 1; }
}
