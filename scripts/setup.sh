#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: it asks apt only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache lld pkg-config git openssl
  libpoco-dev libexpat1-dev libssl-dev libprotobuf-dev protobuf-compiler libsqlite3-dev sqlite3
  rapidjson-dev qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools
  libgtest-dev libgmock-dev xvfb xauth dbus fonts-dejavu-core bzip2 iproute2
  # setfacl and getfacl: the package's postinst and its test (the quarantine's read entries).
  acl
  # A window manager for the GUI tests that need windows framed as on a desktop.
  openbox
  # The Debian packages: dpkg-shlibdeps, and systemd-analyze to verify their units.
  dpkg-dev systemd
  # The manual pages, made from the pages of docs/ at build time; man renders them in the
  # package test.
  go-md2man man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
