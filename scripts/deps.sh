# SPDX-License-Identifier: MIT
# Sourced by scripts/run and scripts/test: installs the Debian packages the
# build, the tests and the screenshots need, where they are missing.

ARDUNE_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libqcustomplot-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core fonts-liberation fonts-liberation2
  xvfb xauth xdotool imagemagick time
  # Charts saved as SVG; the chart tests open saved PDF files again.
  qt6-svg-dev poppler-utils
  # The software-TNC chain test (scripts/tnc_chain).
  direwolf sox
  # The test suite runs once more under a German locale.
  locales
  # The window on a small X screen with title bars (tests/ui/small_screen_window.sh).
  openbox x11-utils
  # Packaging: icons drawn to SVG, desktop-file and package checks.
  desktop-file-utils appstream shared-mime-info lintian dpkg-dev file
  # The format tests: a real InfluxDB, jq, the Kaitai Struct compiler (node).
  influxdb influxdb-client curl jq nodejs
)
# npm for the Kaitai Struct compiler; some nodejs builds bring their own npm.
command -v npm >/dev/null 2>&1 || ARDUNE_PACKAGES+=(npm)

ardune_install_packages() {
  local missing=()
  local pkg
  for pkg in "${ARDUNE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
