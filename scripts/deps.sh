# SPDX-License-Identifier: MIT
# Sourced by scripts/run, scripts/test and scripts/fuzz: installs the Debian
# packages they need, where they are missing. Two lists: what building and
# running the viewer needs (scripts/run), and what the tests, benchmarks,
# fuzzing, screenshots and package checks need on top (scripts/test).

# Building and running the viewer (configured without tests and benchmarks).
ARDUNE_VIEWER_PACKAGES=(
  # Compiler, make, CMake, pkg-config.
  build-essential cmake pkg-config
  # Qt 6 (Widgets, Network, D-Bus, PrintSupport, Test and the platform
  # plugins come with qt6-base-dev), Qt SVG for charts saved as SVG and the
  # icons, OpenGL headers, QCustomPlot for the chart.
  qt6-base-dev qt6-svg-dev libgl-dev libqcustomplot-dev
  # SQLite for the mission archive.
  libsqlite3-dev
  # muParser for the expressions of derived channels.
  libmuparser-dev
  # The fonts the value boxes and the chart are laid out for.
  fonts-dejavu-core fonts-liberation fonts-liberation2
)

# The tests, benchmarks, fuzzing, screenshots and package checks.
ARDUNE_TEST_PACKAGES=(
  # The test suites and the benchmark programs.
  libgtest-dev libgmock-dev libbenchmark-dev
  # Fuzzing with libFuzzer and the sanitizers (clang's runtime libraries).
  clang libclang-rt-14-dev
  # The formatting check of scripts/test (Debian's clang-format is version 14).
  clang-format
  # Windows on a virtual X screen, driven by xdotool and taken with
  # ImageMagick's import; /usr/bin/time for the benchmark scripts' peak memory.
  xvfb xauth xdotool imagemagick time
  # The chart tests open saved PDF files again; the pass reports are read
  # as a PDF (pdftotext, pdfimages, pdftoppm) and in a real browser (headless
  # chromium's --screenshot).
  poppler-utils chromium
  # The software-TNC chain test (scripts/tnc_chain).
  direwolf sox
  # The test suite runs once more under a German locale.
  locales
  # The manual pages' test and the install check read the pages as man -l shows them.
  man-db
  # The window on a small X screen with title bars (tests/ui/small_screen_window.sh).
  openbox x11-utils
  # Packaging: desktop-file, file type, AppStream and package checks.
  desktop-file-utils appstream shared-mime-info lintian dpkg-dev file
  # The format tests: a real InfluxDB, jq, the Kaitai Struct compiler (node).
  influxdb influxdb-client curl jq nodejs
  # The dead-link test (tests/live/dead_link.sh): network namespaces and a
  # veth pair (ip), a small KISS server (python3).
  iproute2 python3
  # SQLite (library and shell) for the archive's tests; a private session bus
  # (dbus-daemon) for the desktop notification tests (Qt D-Bus itself comes
  # with qt6-base-dev).
  libsqlite3-dev sqlite3 dbus-daemon
)
# npm for the Kaitai Struct compiler; some nodejs builds bring their own npm.
command -v npm >/dev/null 2>&1 || ARDUNE_TEST_PACKAGES+=(npm)

# ardune_install_packages [viewer] [test]: installs the missing packages of
# the lists named (both when none is named), through sudo when not root.
ardune_install_packages() {
  local lists=("$@")
  [ ${#lists[@]} -eq 0 ] && lists=(viewer test)
  local wanted=() list
  for list in "${lists[@]}"; do
    case $list in
      viewer) wanted+=("${ARDUNE_VIEWER_PACKAGES[@]}") ;;
      test) wanted+=("${ARDUNE_TEST_PACKAGES[@]}") ;;
      *) echo "ardune_install_packages: no package list '$list' (viewer, test)" >&2; return 2 ;;
    esac
  done
  local missing=() pkg
  for pkg in "${wanted[@]}"; do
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
