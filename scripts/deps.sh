# Shared by scripts/test and scripts/run: install the Debian packages the build needs.
# Sourced, not run.

TOBIMARU_PACKAGES=(cmake ninja-build g++ qt6-base-dev libgtest-dev fonts-ipafont-gothic)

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

# build_tobimaru: configures (once) and builds everything with the default preset.
build_tobimaru() {
    cmake --preset default >/dev/null
    cmake --build --preset default
}
