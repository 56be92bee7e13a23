# Debian packages the build and the tests need; sourced by scripts/run and
# scripts/test, which install whatever is missing. Configure Excel hands
# the workbook to the desktop's editor through xdg-open (xdg-utils), which
# outside a known desktop tells the workbook's type with `file`.
TABRELO_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-dev pkg-config
  libgtest-dev libgmock-dev
  libx11-dev libxft-dev libxtst-dev libfontconfig-dev fonts-dejavu-core
  xvfb xdotool x11-utils x11-apps imagemagick
  python3 python3-xlwt libspreadsheet-writeexcel-perl
  xdg-utils file
)
# The tests open the workbook in a real editor, Gnumeric, and rewrite it
# with its ssconvert.
TABRELO_TEST_PACKAGES=(gnumeric)

tabrelo_install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Gnumeric, unless the desktop already has an editor for .xls files: a
# user who has chosen one keeps it.
tabrelo_install_editor() {
  local query=(xdg-mime query default application/vnd.ms-excel)
  [ -n "$("${query[@]}" 2>/dev/null || true)" ] || tabrelo_install_missing gnumeric
  echo "Configure Excel opens the workbook in $("${query[@]}" 2>/dev/null || true)."
}
