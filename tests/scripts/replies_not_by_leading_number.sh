#!/usr/bin/env bash
# A reply of the source reaches the program as a query's answer (io/queryanswer.h): a number only as a reading
# (io/sourcereading.h), read by one rule (ReplyReading and its neighbours in core/conversions.h). Fails on:
#  - a call of the leading-number reader (LeadingNumber, ReadLeadingNumber) whose argument names a reply or a
#    query ("reply", "Reply", "Query", "Ask(", "QueryFor"), or in a file not on ALLOWED: the files whose calls
#    read files, settings, stored model texts or typed entries. A new call is looked at and, when it reads no
#    reply, its file is added;
#  - a call of a reader of a reply's text (ReplyReading, TryReplySingle, ReplySingle, ReplyFieldReading,
#    ReplyLeadingReading, ReplyWholeReading, SourceReading::FromReply) outside io/ and core/, where the answer's forms apply the
#    one rule (a simulated reading is made as one, SourceReading::Of);
#  - the text of an answer as it came (AsItCame) in a file not on AS_IT_CAME: the files that show or keep a
#    reply as the source wrote it (a name, the display's text, a macro's reply), never to read a number.
# The replies read by a rule of their own are the error queue's: "*esr?" (its value AND 60) and "SYST:ERR?"
# (the leading code of an entry), read in io/errorqueue.cpp, io/wayback.cpp and io/queryanswer.cpp.
set -euo pipefail
readonly OWN_RULE="
io/errorqueue.cpp
io/wayback.cpp
io/queryanswer.cpp
"
SRC="${1%/}"
# What each reads: the program's settings and files (platform/system/inifile.cpp, shell/programfiles.cpp,
# shell/stringtable.cpp, waveforms/modulation_logic.cpp, avionics/tables/gridini.cpp, tables_airbus.cpp and
# tables_meas.cpp: stored grids and limits, avionics/firmware/firmware_logic.cpp and firmware_report.cpp: the
# settings file and the saved record), the lists, tables and test files read or typed in a grid (tables_run.cpp:
# a point's text, transients/delimited.cpp, rawlist_logic.cpp, trans_grid.cpp, compliance/iec413/iec413_data.cpp,
# iec413_logic.cpp, compliance/iec429/iec429_logic.cpp, avionics/switching/switching_logic.cpp: a row's dwells
# and the repeat entry), a macro's line (transients/macro_logic.cpp), the operator's frequency entry
# (avionics/tables/tables_setup.cpp).
readonly ALLOWED="
platform/system/inifile.cpp
avionics/firmware/firmware_logic.cpp
avionics/firmware/firmware_report.cpp
avionics/switching/switching_logic.cpp
avionics/tables/gridini.cpp
avionics/tables/tables_airbus.cpp
avionics/tables/tables_meas.cpp
avionics/tables/tables_run.cpp
avionics/tables/tables_setup.cpp
compliance/iec413/iec413_data.cpp
compliance/iec413/iec413_logic.cpp
compliance/iec429/iec429_logic.cpp
shell/programfiles.cpp
shell/stringtable.cpp
transients/delimited.cpp
transients/macro_logic.cpp
transients/rawlist_logic.cpp
transients/trans_grid.cpp
waveforms/modulation_logic.cpp
"
# Each shows, keeps or gives back the text itself: the configuration check's "SYST:VER?" confirmed as it came
# (app/frmMain_panel_source.cpp), the model's name (link/hwconfig.cpp), a waveform's name (link/steadystate.cpp),
# the display's text (setup/frmDisplayLCD.cpp), a macro's reply shown, saved and written back
# (transients/macro_logic.cpp), a function list's waveform names (transients/rawlist_logic.cpp).
readonly AS_IT_CAME="
app/frmMain_panel_source.cpp
link/hwconfig.cpp
link/steadystate.cpp
setup/frmDisplayLCD.cpp
transients/macro_logic.cpp
transients/rawlist_logic.cpp
"
# Here-strings, not pipes: "grep -q" leaves at its first match, and under pipefail the writer's broken pipe
# would count as no match.
listed() { grep -qxF -- "$2" <<<"$1"; }
bad=0
while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    line="${rest%%:*}"
    text="${rest#*:}"
    rel="${file#"$SRC"/}"
    case "$rel" in platform/system/leadingnumber.*|core/conversions.*) continue ;; esac
    listed "$OWN_RULE" "$rel" && continue
    call=$(grep -oE '(Read)?LeadingNumber\(.*' <<<"$text" || true)
    if grep -qE 'reply|Reply|Query|Ask\(|QueryFor' <<<"$call"; then
        echo "$rel:$line reads a reply by its leading number: $(printf '%s' "$text" | sed 's/^[[:space:]]*//')"
        bad=1
    elif ! listed "$ALLOWED" "$rel"; then
        echo "$rel:$line calls the leading-number reader, which reads files and typed entries alone"
        bad=1
    fi
done < <(grep -rnE '(^|[^A-Za-z_])(Read)?LeadingNumber\(' "$SRC" --include='*.cpp' --include='*.h' | LC_ALL=C sort)
while IFS= read -r hit; do
    rel="${hit#"$SRC"/}"
    rel="${rel%%:*}"
    line="${hit#*:}"
    line="${line%%:*}"
    case "$rel" in io/*|core/*) continue ;; esac
    echo "$rel:$line reads a reply's text, which comes as a reading of the query's answer (io/queryanswer.h)"
    bad=1
done < <(grep -rnE '(^|[^A-Za-z_:.>])(ReplyReading|TryReplySingle|ReplySingle|ReplyFieldReading|ReplyLeadingReading|ReplyWholeReading)\(|SourceReading::FromReply\(' \
             "$SRC" --include='*.cpp' --include='*.h' | LC_ALL=C sort)
while IFS= read -r hit; do
    rel="${hit#"$SRC"/}"
    rel="${rel%%:*}"
    line="${hit#*:}"
    line="${line%%:*}"
    case "$rel" in io/*) continue ;; esac
    listed "$AS_IT_CAME" "$rel" && continue
    echo "$rel:$line takes a reply as it came, which only a file that shows or keeps it as the source wrote it does"
    bad=1
done < <(grep -rnE '(^|[^A-Za-z_])AsItCame\(' "$SRC" --include='*.cpp' --include='*.h' | LC_ALL=C sort)
exit $bad
