// SPDX-License-Identifier: MIT
#include "output/own_csv.h"

#include "output/text_exports.h"

#include <filesystem>
#include <fstream>

namespace ardune {
namespace {

// The header line without its CR LF.
const std::string& OwnCsvHeader()
{
    // Built once, on the first call: CsvHeaderLine ends its line in CR LF, and find_last_not_of
    // drops every trailing CR and LF from it, so the header can be matched against any of the line
    // ends that StartsWithOwnCsvHeader accepts.
    static const std::string header = [] {
        std::string line = CsvHeaderLine(ChannelCaptions());
        return line.substr(0, line.find_last_not_of("\r\n") + 1);
    }();
    return header;
}

} // namespace

bool StartsWithOwnCsvHeader(std::string_view head)
{
    const std::string& header = OwnCsvHeader();
    if (!head.starts_with(header))
        return false;
    const std::string_view rest = head.substr(header.size());
    // After the header, only the end of `head`, CR LF or LF may follow; a semicolon, further text
    // or a lone CR means some other header.
    return rest.empty() || rest.starts_with("\r\n") || rest.starts_with('\n');
}

bool IsOwnCsvFile(const std::string& path)
{
    std::error_code error;
    // The error_code overload makes a missing or unreadable path give false rather than throw.
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    // The header's length plus two leaves room for CR LF; gcount trims `head` for a shorter file,
    // which then fails starts_with.
    std::string head(OwnCsvHeader().size() + 2, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    return StartsWithOwnCsvHeader(head);
}

} // namespace ardune
