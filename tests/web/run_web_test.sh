#!/usr/bin/env bash
# scripts/run-web as a user runs it: it builds the web build given, serves it on a free loopback
# port and prints the address, where the page, its script and its wasm come with the types a
# browser needs (a wasm of another type is not compiled as it streams in).
# Usage: tests/web/run_web_test.sh SOURCE_DIR WEB_BUILD_DIR
set -euo pipefail
source_dir=$1
web_build=$2
out=$(mktemp)
setsid "$source_dir/scripts/run-web" 0 "$web_build" > "$out" 2>&1 &
server=$!
trap 'kill -- -$server 2> /dev/null || true; rm -f "$out"' EXIT
address=
for _ in $(seq 600); do
  address=$(sed -n 's/^run-web: open //p' "$out")
  [ -n "$address" ] && break
  kill -0 "$server" 2> /dev/null || { cat "$out"; echo "run-web ended before printing an address"; exit 1; }
  sleep 0.1
done
[ -n "$address" ] || { cat "$out"; echo "run-web printed no address in 60 s"; exit 1; }
echo "run-web printed $address"
python3 - "$address" << 'PYTHON'
import sys
import urllib.request

page = sys.argv[1]
assert page.startswith("http://127.0.0.1:") and page.endswith("/bitmap-hello.html"), page
expected = {"bitmap-hello.html": "text/html", "bitmap-hello.js": "text/javascript",
            "bitmap-hello.wasm": "application/wasm"}
for name, kind in expected.items():
    with urllib.request.urlopen(page.rsplit("/", 1)[0] + "/" + name) as response:
        body = response.read()
        got = response.headers.get_content_type()
        print(name, response.status, got, len(body), "bytes")
        assert response.status == 200 and got == kind and body, name
with urllib.request.urlopen(page) as response:
    assert b'src="bitmap-hello.js"' in response.read(), "the page does not load its script"
PYTHON
