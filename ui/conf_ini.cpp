// SPDX-License-Identifier: MIT
#include "ui/conf_ini.h"

namespace ardune {
namespace {

std::string_view TrimBlanks(std::string_view s)
{
    // Only spaces are trimmed; a value that is all blanks becomes an empty view.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// ASCII upper case: the keys and "YES" are plain ASCII.
std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

void ApplyLine(std::string_view line, StartupSettings& settings)
{
    // Only a '#' in the very first column marks a comment; " # x" is read as a line.
    if (line.empty() || line.front() == '#')
        return;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return;
    const std::string key = Upper(TrimBlanks(line.substr(0, eq)));
    const std::string_view value = TrimBlanks(line.substr(eq + 1));
    if (key == "IMAGE_PATH")
        settings.imagePath = std::string(value);
    else if (key == "KISS_SERVER")
        settings.kissServer = std::string(value);
    else if (key == "RECORD_PATH")
        settings.recordPath = std::string(value);
    else if (key == "ARCHIVE_PATH")
        settings.archivePath = std::string(value);
    else if (key == "ARCHIVE")
        settings.keepArchive = Upper(value) != "NO";
    else if (key == "LIMITS_PATH")
        settings.limitsPath = std::string(value);
    else if (key == "DERIVED_PATH")
        settings.derivedPath = std::string(value);
    else if (key == "PASS_GAP_MIN")
        settings.passGapMinutes = std::string(value);
    else if (key == "REPORT_PATH")
        settings.reportPath = std::string(value);
    else if (key == "REPORT_CHANNELS")
        settings.reportChannels = std::string(value);
    else if (key == "SCREENSHOT")
        settings.showScreenshotButton = Upper(value) == "YES";
}

} // namespace

StartupSettings ParseConfIni(std::string_view text)
{
    StartupSettings settings;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        ApplyLine(text.substr(0, end), settings);
        // A last line with no line end has already been applied, so the loop stops here.
        if (end == std::string_view::npos)
            break;
        // CR LF counts as one line end, while lone CR or LF each count as one. So "a\r\rb" gives
        // an empty middle line, which is skipped.
        const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        text.remove_prefix(next);
    }
    return settings;
}

} // namespace ardune
