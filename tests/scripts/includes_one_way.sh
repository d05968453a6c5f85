#!/usr/bin/env bash
# The program's folders stand in one order, and a folder includes only the folders before it (and itself):
# platform <- core <- io <- shell <- link <- setup <- measure <- waveforms <- transients <- calibration
# <- compliance/services <- compliance/<standard> <- avionics <- app. The interfaces to the source (the
# transports, the interface objects and the GPIB library, whose calls write with no step) are the I/O
# folder's own: no other folder includes their headers (the GPIB library's own folder aside).
# Inside the platform its trades stand in one order too: system <- events, gpib <- documents <- widgets.
# Every include counts: indented ("  #include"), spaced ("# include"), relative ("../io/x.h", resolved from
# the including file's folder) and in angle brackets. Prints each include that breaks a rule and fails when
# there is one. One pass of one awk over all files.
set -euo pipefail
SRC="${1%/}"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find "$SRC" \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort > "$list"
awk -v SRC="$SRC" -v LIST="$list" '
function layer_of(path,    top) {
    if (path ~ /^compliance\/services\//) return 10
    if (path ~ /^compliance\//) return 11
    top = path
    sub(/\/.*$/, "", top)
    return (top in order) ? order[top] : -1
}
# The trade of a platform file (its folder under platform/), -1 for any other file.
function trade_of(path,    t) {
    if (path !~ /^platform\/[a-z]+\//) return -1
    t = path
    sub(/^platform\//, "", t)
    sub(/\/.*$/, "", t)
    return (t in trades) ? trades[t] : -1
}
# The path with "." and ".." taken out; empty when ".." leads above the top.
function normal(path,    parts, n, i, out, depth, kept) {
    n = split(path, parts, "/")
    depth = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") {
            if (depth == 0) return ""
            depth--
            continue
        }
        kept[++depth] = parts[i]
    }
    out = ""
    for (i = 1; i <= depth; i++) out = out (i > 1 ? "/" : "") kept[i]
    return out
}
# The folder of a path ("" at the top).
function folder_of(path,    d) {
    d = path
    if (!sub(/\/[^\/]*$/, "", d)) d = ""
    return d
}
# Where an include leads: one that starts with "." from the folder of the including file; another beside
# the including file when it is there (as the compiler looks first), else from the top.
function resolve(dir, inc,    beside) {
    beside = normal(dir == "" ? inc : dir "/" inc)
    if (inc ~ /^\./ || (beside in exists)) return beside
    return normal(inc)
}
BEGIN {
    n = split("platform core io shell link setup measure waveforms transients calibration compliance/services compliance avionics app", names, " ")
    for (i = 1; i <= n; i++) order[names[i]] = i - 1
    split("system:0 events:1 gpib:1 documents:2 widgets:3", tradeList, " ")
    for (i in tradeList) { split(tradeList[i], kv, ":"); trades[kv[1]] = kv[2] + 0 }
    split("io/interfaceobjects.h io/transport.h io/streamtransport.h io/serialtransport.h io/lantransport.h io/gpibtransport.h io/transportsteps.h platform/gpib/gpib.h", own, " ")
    for (i in own) wireOwn[own[i]] = 1
    files = 0
    while ((getline file < LIST) > 0) {
        path[++files] = file
        exists[substr(file, length(SRC) + 2)] = 1
    }
    close(LIST)
    bad = 0
    for (f = 1; f <= files; f++) {
        rel = substr(path[f], length(SRC) + 2)
        mine = layer_of(rel)
        dir = rel
        if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
        while ((getline line < path[f]) > 0) {
            if (line !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
            inc = line
            sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", inc)
            sub(/[">].*$/, "", inc)
            target = resolve(dir, inc)
            if (mine >= 0 && layer_of(target) > mine) {
                printf "%s includes \"%s\"\n", rel, inc
                bad = 1
            } else if (trade_of(rel) >= 0 && trade_of(target) > trade_of(rel)) {
                printf "%s includes \"%s\", a higher trade of the platform\n", rel, inc
                bad = 1
            } else if ((target in wireOwn) && rel !~ /^io\// && index(rel, folder_of(target) "/") != 1) {
                printf "%s includes \"%s\", a header of the I/O folder alone\n", rel, inc
                bad = 1
            }
        }
        close(path[f])
    }
    exit bad
}'
