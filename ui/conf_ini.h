// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ardune {

// What conf.ini changes; an empty optional leaves the default.
struct StartupSettings {
    std::optional<std::string> imagePath; // 8-bit bytes, case kept
    std::optional<bool> showScreenshotButton;
    std::optional<std::string> kissServer;     // "host:port" to connect to at start-up, case kept
    std::optional<std::string> recordPath;     // folder of live recordings, 8-bit bytes, case kept
    std::optional<std::string> archivePath;    // the mission archive's file, 8-bit bytes, case kept
    std::optional<bool> keepArchive;           // false for ARCHIVE=NO
    std::optional<std::string> limitsPath;     // the limits file, 8-bit bytes, case kept
    std::optional<std::string> derivedPath;    // the derived-channels file, 8-bit bytes, case kept
    std::optional<std::string> passGapMinutes; // PASS_GAP_MIN as written (ParsePassGapMinutes reads it)
    std::optional<std::string> reportPath;     // the pass reports' folder, 8-bit bytes, case kept
    std::optional<std::string> reportChannels; // the reports' charts: channel numbers and dK ids, as written
};

// Reads the text of conf.ini. Lines end at CR LF, CR or LF; empty lines and
// lines whose first character is '#' are skipped. A line splits at its first
// '=' into key and value, each without leading and trailing blanks (blanks
// only, not tabs). Keys match case-insensitively: IMAGE_PATH sets the image
// path to the value as written; SCREENSHOT shows the button for "YES" in any
// case and hides it for any other value; KISS_SERVER, RECORD_PATH,
// ARCHIVE_PATH, LIMITS_PATH, DERIVED_PATH, PASS_GAP_MIN, REPORT_PATH and
// REPORT_CHANNELS take their values
// as written; ARCHIVE switches
// the archive off for "NO" in any case and leaves it to the menu for any
// other value.
// Other lines are ignored; a later line wins over an earlier one.
StartupSettings ParseConfIni(std::string_view text);

} // namespace ardune
