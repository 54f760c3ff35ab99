# Shared by the install tests: failure reporting, a scratch folder and a
# lookup through an installed korvelctl against the local NDL stand-in.

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

scratch=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# lookup_through <korvelctl>: starts tests/plugin_ndl/recorded_server.py with
# one recorded NDL answer and looks its ISBN up in a new data folder with no
# --plugin, so the default list is read from the DLL/ folder beside that
# korvelctl. The answer must come from ndlfetch through the stand-in.
lookup_through() {
    local korvelctl=$1 served=$scratch/served
    mkdir -p "$served" "$scratch/home" "$scratch/books"
    cp "$SOURCE_DIR/tests/data/open-lookup/ndl_sru_dcndl_isbn_9784797350999_2025-05.xml" \
       "$served/sru-9784797350999.xml"
    : >"$served/log"
    python3 "$SOURCE_DIR/tests/plugin_ndl/recorded_server.py" "$served" "$served/port" "$served/log" &
    server_pid=$!
    for _ in $(seq 100); do [ -s "$served/port" ] && break; sleep 0.1; done
    local base
    base=http://127.0.0.1:$(cat "$served/port")
    local out status=0
    out=$(env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u no_proxy \
          KORVEL_HOME="$scratch/home" \
          NDLFETCH_SRU_URL="$base/sru" NDLFETCH_OPENBD_URL="$base/openbd" \
          NDLFETCH_THUMBNAIL_URL="$base/thumbnail/{isbn}.jpg" GBOOKSFETCH_URL="$base/gbooks" \
          "$korvelctl" lookup "$scratch/books" 9784797350999 --items 1,2 2>"$scratch/lookup.err") || status=$?
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=
    [ "$status" -eq 0 ] || fail "lookup ended with $status: $(cat "$scratch/lookup.err")"
    case $out in
        9784797350999*暗号技術入門*) ;;
        *) fail "lookup did not print the NDL record's row: '$out' $(cat "$scratch/lookup.err")" ;;
    esac
    grep -q "^/sru?.*ndlfetch/" "$served/log" || fail "ndlfetch never asked the NDL stand-in: $(cat "$served/log")"
}
