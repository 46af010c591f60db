# The tests that run under Wine: the Windows backend's contract suite against the Windows
# stand-in (64-bit pair always, 32-bit pair where the kernel runs 32-bit code), and the Linux
# backend against the Windows stand-in running under Wine. Sourced by scripts/test, after the
# default build; run_wine_tests is the entry point. TOBIMARU_WINE32=0 leaves the 32-bit pair out
# (reported as skipped).
#
# Where Wine cannot be installed or run, the tests are reported as skipped with the reason and
# the run goes on; where Wine runs and a test fails, run_wine_tests fails. Wine's prefix lives
# under build/; the wineserver started here is stopped here.

# Only the -posix mingw-w64 compilers (GoogleTest needs their threads), not the whole mingw-w64
# set with its -win32 ones; the 32-bit ones only where 32-bit code runs.
TOBIMARU_WINE_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64)
TOBIMARU_WINE32_PACKAGES=(g++-mingw-w64-i686-posix wine32:i386)
# Wine's loaders, named explicitly: /usr/bin/wine picks the 32-bit one whenever wine32 is
# installed, which cannot run where the kernel runs no 32-bit code.
TOBIMARU_WINE64_LOADER=/usr/lib/wine/wine64
TOBIMARU_WINE32_LOADER=/usr/lib/wine/wine
# A minimal 32-bit Linux program that only exits: whether the kernel runs 32-bit code at all.
TOBIMARU_ELF32_PROBE=f0VMRgEBAQAAAAAAAAAAAAIAAwABAAAAVIAECDQAAAAAAAAAAAAAADQAIAABAAAAAAAAAAEAAAAAAAAAAIAECACABAhdAAAAXQAAAAUAAAAAEAAAuAEAAAAx282A

wine_say() { echo "wine-tests: $*"; }

# wine_missing packages...: prints the packages that are not installed.
wine_missing() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            echo "$pkg"
    done
}

# wine_install packages...: installs what is missing; on failure sets WINE_REASON and fails.
wine_install() {
    local missing
    missing=$(wine_missing "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        WINE_REASON="not root, so cannot install: $(echo $missing)"
        return 1
    fi
    wine_say "installing: $(echo $missing)"
    local log=build/wine-install.log
    export DEBIAN_FRONTEND=noninteractive
    # shellcheck disable=SC2086
    if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing; } \
        >"$log" 2>&1; then
        WINE_REASON="apt-get could not install $(echo $missing): $(tail -n 1 "$log")"
        return 1
    fi
}

# wine_kernel_runs_32bit: whether 32-bit programs run; when not, WINE_REASON holds the error
# and the kernel's own message.
wine_kernel_runs_32bit() {
    local probe=build/elf32-probe output
    base64 -d <<<"$TOBIMARU_ELF32_PROBE" >"$probe" && chmod +x "$probe"
    if output=$("$probe" 2>&1); then
        return 0
    fi
    WINE_REASON="this kernel runs no 32-bit code (${output##*: })"
    local kernel
    kernel=$(dmesg 2>/dev/null | grep -iE 'ia32|32-bit|exec format' | tail -n 1)
    [ -n "$kernel" ] && WINE_REASON+="; kernel log: ${kernel}"
    return 1
}

# wine_ctest label [ctest args...]: runs CTest, shows its output, and notes its summary line and
# how many tests it skipped.
wine_ctest() {
    local label=$1 status log
    shift
    log="build/wine-ctest-${label}.log"
    { ctest "$@" 2>&1; echo $? >"$log.status"; } | tee "$log"
    status=$(cat "$log.status")
    # CTest counts a skipped test as passed: count them apart.
    local total failed skipped
    total=$(sed -nE 's/.* tests failed out of ([0-9]+).*/\1/p' "$log" | tail -n 1)
    failed=$(sed -nE 's/.* ([0-9]+) tests failed out of.*/\1/p' "$log" | tail -n 1)
    skipped=$(grep -cE '\(Skipped\)$' "$log" || true)
    if [ -n "$total" ]; then
        WINE_SUMMARY+=("${label}: $((total - failed - skipped)) passed, ${failed} failed, ${skipped} skipped")
    else
        WINE_SUMMARY+=("${label}: no tests ran (exit status ${status})")
    fi
    return "$status"
}

run_wine_tests() {
    local started=$SECONDS failed=0
    WINE_SUMMARY=()
    WINE_REASON=""
    mkdir -p build

    if ! wine_install "${TOBIMARU_WINE_PACKAGES[@]}"; then
        wine_say "SKIPPED all Wine tests: $WINE_REASON"
        export TOBIMARU_WINE_SKIP="$WINE_REASON"
        WINE_SUMMARY+=("windows-x64: SKIPPED: $WINE_REASON" "windows-x86: SKIPPED: $WINE_REASON")
        wine_ctest linux-to-wine --preset default -L wine || failed=1
        wine_report "$started"
        return $failed
    fi

    local run32=0 reason32=""
    if [ "${TOBIMARU_WINE32:-1}" = 0 ]; then
        # Installing wine32:i386 costs about 3 minutes on a fresh machine.
        reason32="turned off (TOBIMARU_WINE32=0)"
    elif wine_kernel_runs_32bit; then
        if [ -z "$(wine_missing "${TOBIMARU_WINE32_PACKAGES[@]}")" ] ||
            { dpkg --add-architecture i386 && wine_install "${TOBIMARU_WINE32_PACKAGES[@]}"; }; then
            run32=1
        else
            reason32="the 32-bit packages could not be installed: $WINE_REASON"
        fi
    else
        reason32=$WINE_REASON
    fi

    # No prompt for Wine's .NET and HTML engines while the prefix is made.
    export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
    export WINELOADER=$TOBIMARU_WINE64_LOADER

    cmake --preset windows-x64 >/dev/null && cmake --build --preset windows-x64 || return 1
    if [ $run32 -eq 1 ]; then
        cmake --preset windows-x86 >/dev/null && cmake --build --preset windows-x86 || return 1
    fi

    # One wineserver for all the tests, so that each does not wait for Wine's lingering services.
    # The prefix is made (or brought up to date) and those services are started under it before
    # any test: a service started by a test would hold that test's output open, and CTest would
    # wait for it.
    local boot=build/wine-boot.log
    mkdir -p "$WINEPREFIX"
    wineserver -p >"$boot" 2>&1 </dev/null
    if ! "$TOBIMARU_WINE64_LOADER" wineboot -u >>"$boot" 2>&1 </dev/null ||
        ! "$TOBIMARU_WINE64_LOADER" "$PWD/build/windows-x64/bin/TNKXFS.DAT" --help \
            >>"$boot" 2>&1 </dev/null; then
        WINE_REASON="Wine cannot run a 64-bit program here: $(tail -n 1 "$boot")"
        [ -s "$boot" ] || WINE_REASON+="$TOBIMARU_WINE64_LOADER failed without a message"
        wine_say "SKIPPED all Wine tests: $WINE_REASON"
        export TOBIMARU_WINE_SKIP="$WINE_REASON"
        wineserver -k 2>/dev/null || true
        WINE_SUMMARY+=("windows-x64: SKIPPED: $WINE_REASON" "windows-x86: SKIPPED: $WINE_REASON")
        wine_ctest linux-to-wine --preset default -L wine || failed=1
        wine_report "$started"
        return $failed
    fi
    wine_say "Wine prepared in $((SECONDS - started)) s"

    wine_ctest windows-x64 --preset windows-x64 || failed=1
    if [ $run32 -eq 1 ]; then
        WINELOADER=$TOBIMARU_WINE32_LOADER wine_ctest windows-x86 --preset windows-x86 || failed=1
    else
        WINE_SUMMARY+=("windows-x86: SKIPPED: $reason32")
    fi
    wine_ctest linux-to-wine --preset default -L wine || failed=1

    wineserver -k 2>/dev/null || true
    wine_report "$started"
    return $failed
}

# wine_report started: prints one line per pair.
wine_report() {
    wine_say "results after $((SECONDS - $1)) s:"
    local line
    for line in "${WINE_SUMMARY[@]}"; do
        wine_say "  $line"
    done
}
