#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages that the build needs and that
# this machine lacks.  A second run finds nothing missing and does nothing.
set -euo pipefail

# g++ brings the sanitizers' runtimes too (libasan8, libubsan1 and libtsan2,
# through libgcc-12-dev).
packages=(
  cmake g++ make pkg-config
  qt6-base-dev libqcustomplot-dev
  libproj-dev proj-data
  rapidjson-dev libcgal-dev
  libgtest-dev libbenchmark-dev
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
