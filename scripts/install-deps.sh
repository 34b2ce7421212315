#!/usr/bin/env bash
# Installs the Debian packages Tolvane needs to build, run and test.
# Idempotent and non-interactive; does nothing when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-tools-dev qt6-l10n-tools libqt6opengl6-dev
  qt6-translations-l10n libqt6svg6
  firebird3.0-server-core libfbclient2 firebird-dev firebird3.0-utils firebird3.0-examples
  libsodium-dev libsecret-1-dev libgtest-dev libgmock-dev libbenchmark-dev
  gnome-keyring libsecret-tools dbus
  xvfb xauth xdotool imagemagick fonts-dejavu-core
  debootstrap
)
if [ "${TOLVANE_WITH_SERVER:-1}" = 1 ]; then
  packages+=(firebird3.0-server)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# The server package asks for a SYSDBA password at install time; the test
# script sets its own later, so the one given here is a throw-away random one.
if printf '%s\n' "${missing[@]}" | grep -qx firebird3.0-server; then
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')" \
    | $SUDO debconf-set-selections
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
