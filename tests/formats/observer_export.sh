# SPDX-License-Identifier: MIT
# Sourced by the format tests: writes a SatNOGS DB export in today's form
# (time|hex||observer, newest first, CR LF) of the telemetry frames of a KISS
# capture, heard by observers full of characters that JSON and the line
# protocol must escape. Needs LC_ALL=C (bytes as bytes).

# The observers as written in the export, as JSON Lines gives them back
# (UTF-8) and as a station tag stores them (U+FFFD for what a tag cannot
# carry, at most 64 bytes).
fffd=$'\xef\xbf\xbd'
omega40=
for _ in $(seq 40); do omega40+=$'\xce\xa9'; done
omega28=${omega40:0:56}
observers=('SONIKS: Station_22-KO04hr' 'Quote "q" \back\slash' 'comma, equals=sign  two  blanks'
  $'tab\there\x01\x7f end' $'G\xf6teborg JO67' "Station $omega40" 'trailing\')
observers_json=("${observers[0]}" "${observers[1]}" "${observers[2]}" "${observers[3]}" $'G\xc3\xb6teborg JO67'
  "${observers[5]}" "${observers[6]}")
observers_tag=("${observers[0]}" "Quote \"q\" ${fffd}back${fffd}slash" "${observers[2]}"
  "tab${fffd}here${fffd}${fffd} end" $'G\xc3\xb6teborg JO67' "Station $omega28" "trailing$fffd")

# The AX.25 frames (upper-case hex, without the KISS command byte) of the
# telemetry frames (263 bytes with the command byte 0) of a KISS capture.
kiss_telemetry_hex() {
  od -An -v -tx1 "$1" | tr -s ' ' '\n' | awk '
    $0 == "" { next }
    $0 == "c0" { if (n == 263 && f ~ /^00/) print toupper(substr(f, 3)); f = ""; n = 0; esc = 0; next }
    esc { f = f ($0 == "dc" ? "c0" : $0 == "dd" ? "db" : $0); n++; esc = 0; next }
    $0 == "db" { esc = 1; next }
    { f = f $0; n++ }'
}

# write_observer_export KISS FRAMES EXPORT RECEPTIONS
# Frame i (from 0) is heard 1 + i % 3 times, 0, 3 and 5 seconds after
# 2024-03-10 09:00:00 + 20 i s, by observers i, i + 1, i + 2 (mod 7): the
# earliest copies name every observer. RECEPTIONS gets one line per export
# line: ["observer as JSON gives it","time"], compact JSON.
write_observer_export() {
  local kiss=$1 frames=$2 out=$3 receptions=$4 i=0 k hex
  local -a lines=()
  : >"$receptions"
  while read -r hex && [ "$i" -lt "$frames" ]; do
    for ((k = 0; k <= i % 3; k++)); do
      local o=$(((i + k) % ${#observers[@]}))
      local t
      t=$(date -u -d "@$((1710061200 + 20 * i + (k == 0 ? 0 : k == 1 ? 3 : 5)))" '+%Y-%m-%d %H:%M:%S')
      lines+=("$t|$hex||${observers[$o]}")
      jq -nc --arg s "${observers_json[$o]}" --arg t "$t" '[$s, $t]' >>"$receptions"
    done
    i=$((i + 1))
  done < <(kiss_telemetry_hex "$kiss")
  : >"$out"
  for ((k = ${#lines[@]} - 1; k >= 0; k--)); do printf '%s\r\n' "${lines[$k]}" >>"$out"; done
}
