# Debian packages the build and the tests need; sourced by scripts/run and
# scripts/test, which install whatever is missing.
TABRELO_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-dev pkg-config
  libgtest-dev libgmock-dev
  libx11-dev libxft-dev libxtst-dev libfontconfig-dev fonts-dejavu-core
  xvfb xdotool x11-utils x11-apps imagemagick
  python3 python3-xlwt libspreadsheet-writeexcel-perl
)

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
