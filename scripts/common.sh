# Sourced by the other scripts: moves to the project's root and offers the functions below.
set -euo pipefail
caller_directory=$PWD
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_packages=(g++ cmake ninja-build libgtest-dev libgmock-dev)
peer_packages=(liblmdb-dev libsqlite3-dev libdb-dev zlib1g-dev)

# need PACKAGE...: installs those of the Debian packages that are missing.
need() {
    local package missing=() as_root=()
    if ! command -v dpkg-query >/dev/null; then
        echo "Not a Debian system; taking these to be installed: $*" >&2
        return
    fi
    for package in "$@"; do
        [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed* ]] ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    ((EUID == 0)) || as_root=(sudo)
    echo "Installing ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure PRESET: makes build/PRESET when it is not there yet.
configure() {
    need "${build_packages[@]}"
    [[ -f build/$1/build.ninja ]] || cmake --preset "$1" --log-level=WARNING >/dev/null
}

# build PRESET [TARGET...]
build() {
    local preset=$1
    shift
    configure "$preset"
    cmake --build --preset "$preset" ${1:+--target "$@"}
}

# load_diskettes MACHINE: puts the contents of all the sample diskettes on its A:.
load_diskettes() {
    mkdir -p "$1/drives/a"
    cp -R build/release/media/disk?/. "$1/drives/a"
}
