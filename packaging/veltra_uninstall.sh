#!/bin/sh
# Uninstallation of the product (Linux layout: /usr/sbin/veltra_uninstall.sh). The
# management agent starts it, in a unit of its own, when the management server asks for
# the uninstallation. It purges the product's packages that are installed: programs,
# settings, signatures, reports and the quarantine go.
set -eu

packages=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' veltra-zizadedud veltra-zizadedud-engines 2>/dev/null |
    awk '$1 ~ /^.i/ { print $2 }')
[ -n "$packages" ] || exit 0
DEBIAN_FRONTEND=noninteractive
export DEBIAN_FRONTEND
# shellcheck disable=SC2086 # one word per package
exec apt-get purge -y $packages
