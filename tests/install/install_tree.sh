#!/usr/bin/env bash
# cmake --install into a scratch prefix, then the installed tree moved
# elsewhere: every file a desktop and a user need is there, the programs run
# from the moved tree (finding their plug-ins beside themselves), and the
# desktop entry, AppStream data and man pages pass their validators.
# Usage: install_tree.sh SOURCE_DIR BUILD_DIR VERSION
set -uo pipefail
SOURCE_DIR=$1 BUILD_DIR=$2 VERSION=$3
. "$(dirname "$0")/common.sh"

cmake --install "$BUILD_DIR" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 \
    || { cat "$scratch/install.log"; fail "cmake --install failed"; finish; }
# Where it is unpacked must not matter.
mv "$scratch/prefix" "$scratch/moved"
root=$scratch/moved
program=$root/lib/korvel

for f in bin/korvel bin/korvelctl lib/korvel/korvel lib/korvel/korvelctl \
         lib/korvel/DLL/ndlfetch.so lib/korvel/DLL/bibfetch.so lib/korvel/DLL/gbooksfetch.so \
         share/applications/korvel.desktop share/icons/hicolor/scalable/apps/korvel.svg \
         share/man/man1/korvel.1.gz share/man/man1/korvelctl.1.gz \
         share/bash-completion/completions/korvelctl; do
    [ -e "$root/$f" ] || fail "missing $f"
done
for page in "$SOURCE_DIR"/readme/*; do
    [ -f "$program/readme/$(basename "$page")" ] || fail "manual page $(basename "$page") not installed"
done
[ -e "$program/DLL/lookup-example.so" ] && fail "the kit's example plug-in is installed"
for p in korvel korvelctl; do
    [ -L "$root/bin/$p" ] && [ "$(readlink "$root/bin/$p")" = "../lib/korvel/$p" ] \
        || fail "bin/$p is not a relative link into the program folder"
done
for size in 16 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/korvel.png
    grep -q "PNG image data, $size x $size," <<<"$(file "$png")" || fail "no ${size}x${size} PNG icon"
done

# --help and --version answer without a display and without starting a copy.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TMPDIR="$scratch")
[ "$("${no_display[@]}" "$root/bin/korvel" --version 2>&1)" = "korvel $VERSION" ] || fail "korvel --version"
[ "$("${no_display[@]}" "$root/bin/korvelctl" --version 2>&1)" = "korvelctl $VERSION" ] || fail "korvelctl --version"
"${no_display[@]}" "$root/bin/korvel" --help >"$scratch/help.txt" 2>&1 || fail "korvel --help failed"
grep -q -- "--version" "$scratch/help.txt" && grep -q "/i CODES" "$scratch/help.txt" \
    || fail "korvel --help: $(cat "$scratch/help.txt")"

lookup_through "$root/bin/korvelctl"

# The window program starts from the moved tree and reaches its totals. The
# tree is writable here, yet as an installed tree it keeps the user's files
# in the data location, not beside the program.
before=$(cd "$program" && find . | sort)
env -u KORVEL_HOME XDG_DATA_HOME="$scratch/xdg" KORVEL_STARTUP_TIMES=exit QT_QPA_PLATFORM=offscreen \
    TMPDIR="$scratch" QTWEBENGINE_DISABLE_SANDBOX=1 timeout 120 "$root/bin/korvel" >"$scratch/window.log" 2>&1 \
    || fail "korvel did not start from the installed tree: $(tail -5 "$scratch/window.log")"
grep -q "start-up: totals" "$scratch/window.log" || fail "korvel never showed its totals: $(tail -5 "$scratch/window.log")"
[ "$(cd "$program" && find . | sort)" = "$before" ] || fail "korvel wrote into its installed program folder"
[ -d "$scratch/xdg/korvel/temp" ] || fail "korvel made no home in \$XDG_DATA_HOME/korvel"

# Validators.
desktop-file-validate "$root/share/applications/korvel.desktop" >"$scratch/v.log" 2>&1 \
    && [ ! -s "$scratch/v.log" ] || fail "desktop-file-validate: $(cat "$scratch/v.log")"
metainfo=$(ls "$root"/share/metainfo/*.metainfo.xml 2>/dev/null | head -1)
if [ -z "$metainfo" ]; then
    fail "no AppStream metainfo installed"
else
    appstreamcli validate --no-net "$metainfo" >"$scratch/v.log" 2>&1 || fail "appstreamcli: $(cat "$scratch/v.log")"
    grep -q "<launchable type=\"desktop-id\">korvel.desktop</launchable>" "$metainfo" || fail "metainfo names another desktop entry"
    grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "metainfo release is not $VERSION"
    grep -q 'xml:lang="ja"' "$metainfo" || fail "metainfo has no Japanese description"
fi
for page in korvel korvelctl; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" >"$scratch/$page.txt" 2>"$scratch/man.err"
    [ -s "$scratch/man.err" ] && fail "man $page warns: $(cat "$scratch/man.err")"
    grep -q "^NAME" "$scratch/$page.txt" || fail "man $page does not render"
done

# Every command, option and exit status of korvelctl's usage is in its man
# page, and the completion offers every command and each command's options.
usage=$("$root/bin/korvelctl" help)
complete_words() { # words... : what the completion offers for the last one
    bash -c '. /usr/share/bash-completion/bash_completion
             . "$1"; shift
             COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
             _korvelctl korvelctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
             printf "%s\n" "${COMPREPLY[@]}"' _ "$root/share/bash-completion/completions/korvelctl" korvelctl "$@"
}
offered=$(complete_words "")
man_text=$(sed 's/\xe2\x80\x90/-/g' "$scratch/korvelctl.txt")
current= seen=0
while IFS= read -r line; do
    if [[ $line =~ ^\ \ ([a-z]+)(\ |$) ]]; then
        # A command's usage line.
        current=${BASH_REMATCH[1]} seen=$((seen + 1))
        grep -qx "$current" <<<"$offered" || fail "completion does not offer command $current"
        grep -qE "^       $current( |$)" <<<"$man_text" || fail "man korvelctl does not describe $current"
    elif [[ $line =~ ^\ {6}\[ ]]; then
        : # more options of the same command
    elif [[ $line =~ ^\ {6} ]]; then
        continue # its description
    else
        current=
    fi
    [ -n "$current" ] || continue
    cmd_offered=$(complete_words "$current" DIR --)
    for o in $(grep -oE -- '--[a-z][a-z-]*' <<<"$line" | sort -u); do
        grep -q -- "$o" <<<"$man_text" || fail "man korvelctl lacks $o of $current"
        grep -qx -- "$o" <<<"$cmd_offered" || fail "completion of $current lacks $o"
    done
done <<<"$usage"
[ "$seen" -ge 15 ] || fail "read only $seen commands from korvelctl help"
for code in $(printf '%s\n' "$usage" | sed -n 's/^  \([0-9]\)  .*/\1/p'); do
    grep -qE "^       $code " <<<"$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$man_text")" \
        || fail "man korvelctl lacks exit status $code"
done
finish
