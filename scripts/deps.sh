# Shared by scripts/test and scripts/run: install the Debian packages the build needs.
# Sourced, not run.

TOBIMARU_PACKAGES=(cmake ninja-build g++ qt6-base-dev libgtest-dev fonts-ipafont-gothic)
# The real emulators the tests labelled "emulators" run, the MIPS binutils that assemble their
# test program and BIOS ROM, and the X server PCSX-R needs. Optional: without them those tests
# skip and say why.
TOBIMARU_EMULATOR_PACKAGES=(mednafen retroarch libretro-beetle-psx pcsxr binutils-mipsel-linux-gnu
    xvfb xauth)

# ensure_packages [extra packages...]: installs what is missing (as root), or prints the one apt
# line to run and fails.
ensure_packages() {
    local wanted=("${TOBIMARU_PACKAGES[@]}" "$@") missing=() pkg
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Run as root:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# ensure_optional_packages packages...: installs what is missing (as root), one package at a time
# when the whole set cannot be installed, and never fails: each package that cannot be installed
# is named with apt's reason.
ensure_optional_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Optional packages missing; the tests that need them will skip. As root:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        return 0
    fi
    echo "Installing optional packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || echo "apt-get update failed; trying with the package lists at hand" >&2
    apt-get install -y -qq --no-install-recommends "${missing[@]}" && return 0
    local log
    for pkg in "${missing[@]}"; do
        if ! log=$(apt-get install -y -qq --no-install-recommends "$pkg" 2>&1); then
            echo "Optional package $pkg not installed (the tests that need it will skip):" >&2
            printf '%s\n' "$log" | grep -E '^(E|W):' >&2 || printf '%s\n' "$log" | tail -3 >&2
        fi
    done
    return 0
}

# build_tobimaru: configures (once) and builds everything with the default preset.
build_tobimaru() {
    cmake --preset default >/dev/null
    cmake --build --preset default
}
