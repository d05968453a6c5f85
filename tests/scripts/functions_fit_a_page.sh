#!/usr/bin/env bash
# No function of the program runs over a page: a function longer than 150 lines (from the first line of its
# declaration to its closing brace) does several things and is split where it does them. Only the functions on
# TABLE_LIKE may be longer: each is one table or one list of like cases that reads best whole, and says so in
# its own comment. Prints each long function that is not listed and fails when there is one.
# A function body is a brace at the top level of a file, a namespace or a class whose declaration ends in a
# parameter list (with its qualifiers, a trailing return type or a constructor's initialisers); a lambda is
# part of the function it stands in. Braces inside comments, strings, character literals and preprocessor
# lines do not count, nor do the braces of namespaces, classes and initialisers. One pass of one awk over all
# files.
set -euo pipefail
SRC="${1%/}"
readonly LIMIT=150
# file:function, one a line.
readonly TABLE_LIKE="
app/menulogic.cpp:CheckMenuEntry
"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find "$SRC" \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort > "$list"
awk -v SRC="$SRC" -v LIMIT="$LIMIT" -v TABLE_LIKE="$TABLE_LIKE" '
# The name a head declares: the last name before its parameter list.
function name_of(t,    at) {
    at = index(t, "@")
    if (at) t = substr(t, 1, at - 1)
    sub(/[ \t]+$/, "", t)
    if (match(t, /(operator[^A-Za-z0-9_ \t]*|[A-Za-z_~][A-Za-z0-9_:~]*)$/)) return substr(t, RSTART)
    return "?"
}
# The head with its templates, parameter lists ("@") and brace initialisers ("#") folded.
function folded(h,    t) {
    t = h
    gsub(/operator[ \t]*(\(\)|\[\]|[^A-Za-z0-9_ \t(]+)/, "operator", t)
    while (gsub(/<[^<>(){};]*>/, "", t)) {}
    while (gsub(/\([^()]*\)/, "@", t)) {}
    while (gsub(/\{[^{}]*\}/, "#", t)) {}
    return t
}
function is_scope(t) {
    return t ~ /(^|[^A-Za-z0-9_])(namespace|class|struct|union|enum|extern)([^A-Za-z0-9_]|$)/
}
function is_function(t) {
    # A lambda with no parameter list inside an expression.
    if (t ~ /[({]/ && t ~ /\][ \t]*(mutable[ \t]*)?$/) return 1
    if (t ~ /=/) return 0
    if (t ~ /@[ \t]*((const|volatile|noexcept|override|final|mutable|&&|&|noexcept@)[ \t]*)*(->.*)?$/) return 1
    return t ~ /@[ \t]*:[^:].*[@#][ \t]*$/
}
function add_head(text,    after) {
    # An access label of a class ("public:", "private slots:") begins no declaration.
    while (match(text, /(public|protected|private|signals|Q_SIGNALS)([ \t]+(slots|Q_SLOTS))?[ \t]*:/)) {
        after = substr(text, RSTART + RLENGTH, 1)
        if (after == ":" || (RSTART > 1 && substr(text, RSTART - 1, 1) ~ /[A-Za-z0-9_]/)) break
        text = substr(text, 1, RSTART - 1) " " substr(text, RSTART + RLENGTH)
    }
    if (headLine == 0 && text ~ /[^ \t]/) headLine = FNR
    head = head " " text
}
BEGIN {
    n = split(TABLE_LIKE, listed, "\n")
    for (i = 1; i <= n; i++) if (listed[i] != "") tableLike[listed[i]] = 1
}
FNR == 1 {
    rel = substr(FILENAME, length(SRC) + 2)
    inComment = 0; inMacro = 0; depth = 0; fnDepth = 0; inLambda = 0; head = ""; headLine = 0
}
{
    line = $0
    # A preprocessor line and its continuations.
    if (inMacro || (!inComment && line ~ /^[ \t]*#/)) { inMacro = (line ~ /\\$/); next }
    # The code of the line: comments taken out, strings and character literals emptied.
    if (inComment) {
        if (!match(line, /\*\//)) next
        line = substr(line, RSTART + 2)
        inComment = 0
    }
    code = ""
    while (match(line, /\/\*|\/\/|["\047]/)) {
        code = code substr(line, 1, RSTART - 1)
        token = substr(line, RSTART, RLENGTH)
        line = substr(line, RSTART + RLENGTH)
        if (token == "//") { line = ""; break }
        if (token == "/*") {
            if (!match(line, /\*\//)) { inComment = 1; line = ""; break }
            line = substr(line, RSTART + 2)
            code = code " "
        } else if (token == "\"") {
            line = match(line, /^([^"\\]|\\.)*"/) ? substr(line, RLENGTH + 1) : ""
            code = code "\"\""
        } else {
            line = match(line, /^([^\047\\]|\\.)*\047/) ? substr(line, RLENGTH + 1) : ""
            code = code "\047\047"
        }
    }
    code = code line
    while (match(code, /[{};]/)) {
        before = substr(code, 1, RSTART - 1)
        c = substr(code, RSTART, 1)
        code = substr(code, RSTART + 1)
        if (fnDepth) {
            if (c == "{") depth++
            else if (c == "}" && --depth < fnDepth) {
                fnDepth = 0
                # A lambda among the initialisers of a constructor stays part of its head.
                if (inLambda) { inLambda = 0; head = lambdaHead " #"; headLine = lambdaLine; continue }
                lines = FNR - fnLine + 1
                if (lines > LIMIT && !((rel ":" fnName) in tableLike)) {
                    printf "%s:%d: %s is %d lines\n", rel, fnLine, fnName, lines
                    bad = 1
                }
                head = ""; headLine = 0
            }
            continue
        }
        add_head(before)
        if (c == ";") { head = ""; headLine = 0; continue }
        if (c == "{") {
            t = folded(head)
            depth++
            if (is_scope(t)) { kind[depth] = "scope"; head = ""; headLine = 0 }
            else if (is_function(t)) {
                kind[depth] = "function"; fnDepth = depth; fnLine = headLine; fnName = name_of(t)
                # An opening parenthesis or brace left open: the body is a lambda inside an expression.
                if (t ~ /[({]/) { inLambda = 1; lambdaHead = head; lambdaLine = headLine }
            }
            else { kind[depth] = "other"; add_head("{") }
            continue
        }
        # A closing brace outside any function: a scope ends its heads, an initialiser stays in its own.
        if (depth > 0 && kind[depth--] == "other") add_head("}")
        else { head = ""; headLine = 0 }
    }
    if (!fnDepth) add_head(code)
}
END { exit bad }' $(cat "$list")
