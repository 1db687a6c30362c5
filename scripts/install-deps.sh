#!/usr/bin/env bash
# Installs the Debian packages that are missing. Usage: install-deps.sh [build|test|package]
set -euo pipefail

# libsystemd-dev: the service's readiness (sd_notify); qtkeychain-qt6-dev: the passwords in the
# desktop's keyring; libxcb1-dev: the XEmbed tray that starts after the program; qt6-wayland: the
# window on a Wayland session; qt6-tools-dev, qt6-l10n-tools: lupdate and lrelease for the
# translations.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libqt6sql6-sqlite libcurl4-openssl-dev
  libssl-dev libgl-dev libsystemd-dev qtkeychain-qt6-dev libxcb1-dev qt6-wayland qt6-tools-dev
  qt6-l10n-tools)
# CPack's DEB generator with dependencies from the binary, and the validators of its files
# (systemd-analyze for the user unit).
package_packages=(dpkg-dev file desktop-file-utils appstream systemd)
# A real keyring in the tests' own D-Bus session, and secret-tool to look into it.
keyring_packages=(dbus gnome-keyring libsecret-tools libglib2.0-bin)
# A real display with a tray for the desktop notice and the screenshots; a private session bus
# (dbus-daemon) with a StatusNotifierItem host the tests call through gdbus (libglib2.0-bin);
# weston: a headless Wayland compositor.
display_packages=(xvfb xauth trayer x11-utils dbus-daemon libglib2.0-bin weston)
# clang builds the fuzz targets; libFuzzer and the sanitizer runtimes come with libclang-rt-14-dev
# (only recommended by clang), llvm-14 symbolizes their reports.
fuzz_packages=(clang libclang-rt-14-dev llvm-14)
test_packages=(php-cli tinyproxy python3 python3-aiosmtpd python3-pyftpdlib python3-openssl openssl
  util-linux "${keyring_packages[@]}" "${package_packages[@]}" "${display_packages[@]}" "${fuzz_packages[@]}")

packages=("${build_packages[@]}")
case "${1:-build}" in
test) packages+=("${test_packages[@]}") ;;
package) packages+=("${package_packages[@]}") ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
