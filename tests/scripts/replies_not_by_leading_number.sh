#!/usr/bin/env bash
# A reply of the source is read as a number by one rule alone (ReplyReading and its neighbours in
# core/conversions.h); the leading-number reader (LeadingNumber, ReadLeadingNumber) is for files and typed
# entries. Fails on:
#  - a call of the leading-number reader whose argument names a reply or a query ("reply", "Reply",
#    "Query", "Ask(", "QueryFor");
#  - a call of it in a file not on the list below: the files whose calls read files, settings, stored
#    model texts or typed entries. A new call is looked at and, when it reads no reply, its file is added.
# The replies read by a rule of their own are the error queue's: "*esr?" (its value AND 60) and
# "SYST:ERR?" (the leading code of an entry), read in io/exchange.cpp.
set -euo pipefail
readonly OWN_RULE="io/exchange.cpp"
SRC="${1%/}"
readonly ALLOWED="
platform/inifile.cpp
app/frmMain_panel_modes.cpp
avionics/firmware/firmware_logic.cpp
avionics/firmware/firmware_report.cpp
avionics/switching/switching_logic.cpp
avionics/tables/gridini.cpp
avionics/tables/tables_airbus.cpp
avionics/tables/tables_meas.cpp
avionics/tables/tables_run.cpp
avionics/tables/tables_setup.cpp
compliance/iec411/frmIEC11_run.cpp
compliance/iec413/iec413_data.cpp
compliance/iec413/iec413_logic.cpp
compliance/iec429/iec429_logic.cpp
compliance/services/testwindow.cpp
link/hwconfig.cpp
link/idn.cpp
setup/config_logic.cpp
setup/poweron_logic.cpp
shell/programfiles.cpp
shell/stringtable.cpp
transients/delimited.cpp
transients/macro_logic.cpp
transients/rawlist_logic.cpp
transients/trans_grid.cpp
waveforms/modulation_logic.cpp
"
bad=0
while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    line="${rest%%:*}"
    text="${rest#*:}"
    rel="${file#"$SRC"/}"
    case "$rel" in platform/leadingnumber.*|core/conversions.*) continue ;; esac
    [ "$rel" = "$OWN_RULE" ] && continue
    call=$(printf '%s' "$text" | grep -oE '(Read)?LeadingNumber\(.*' || true)
    if printf '%s' "$call" | grep -qE 'reply|Reply|Query|Ask\(|QueryFor'; then
        echo "$rel:$line reads a reply by its leading number: $(printf '%s' "$text" | sed 's/^[[:space:]]*//')"
        bad=1
    elif ! printf '%s\n' "$ALLOWED" | grep -qxF "$rel"; then
        echo "$rel:$line calls the leading-number reader, which reads files and typed entries alone"
        bad=1
    fi
done < <(grep -rnE '(^|[^A-Za-z_])(Read)?LeadingNumber\(' "$SRC" --include='*.cpp' --include='*.h' | LC_ALL=C sort)
exit $bad
