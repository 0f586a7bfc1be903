# Debian 12 packages the demo, the build and the tests need; sourced by scripts/test and
# scripts/demo.
# shellcheck shell=bash

# The demo: the build tools, Qt (with Qt Linguist's tools, which build the English face), CLI11,
# gputils to assemble the example, python3-intelhex to compare the read-back, the dialogs'
# font, Qt's own translations (the file dialog in the Japanese face), libftdi1 for the FTDI
# cable's backend, and libpq for a batch journal in a PostgreSQL database that several stations
# share (without it the build refuses such a journal, saying so).
CORVANE_DEMO_PACKAGES=(
  build-essential cmake ninja-build pkg-config libftdi1-dev libpq-dev
  libcli11-dev qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
  gputils python3 python3-intelhex
  fonts-ipafont-gothic qt6-translations-l10n
)

# The rest of the tests: GoogleTest and Google Benchmark, the Windows cross build, clang for the
# fuzz targets, the GUI tools, and what checks the install and the Debian package (help2man for
# the man pages, lintian, desktop-file-validate, appstreamcli, rsvg-convert for the icons, man,
# and file, which CPack's dpkg-shlibdeps step needs), and PostgreSQL's server, which the tests of
# the shared journal start on a socket of their own (tests/support/pg_server.py).
CORVANE_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  clang libclang-rt-14-dev clang-format
  srecord
  xvfb xauth xdotool openbox imagemagick
  help2man lintian desktop-file-utils appstream librsvg2-bin man-db file
  postgresql
)

# Installs those of the given packages that are missing: as root with apt-get; otherwise prints
# the command and stops.
corvane_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "== installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "These Debian packages are missing. Install them, then run this command again:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}
