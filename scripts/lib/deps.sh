# Shared by scripts/run and scripts/test: installs the Debian packages that are missing.
QUIRREL_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qcoro-qt6-dev
  librtmidi-dev libjack-jackd2-dev
)
# libxcb-damage0-dev: the figures program watches first frames arrive on the X server.
QUIRREL_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev jackd2 xvfb xauth libxcb-damage0-dev)
QUIRREL_RUN_PACKAGES=(xvfb xauth fonts-noto-cjk qt6-qpa-plugins)

install_missing() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
