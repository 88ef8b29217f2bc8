// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/plain_batch_order.h"

#include <algorithm>
#include <utility>

namespace ardune::decode {
namespace {

// ASCII without control characters, and no part that a full path would
// lose or change: "", ".", "..".
bool IsPlainPath(const std::string& path)
{
    // Only bytes 0x20 to 0x7E pass, so UTF-8 names (bytes of 0x80 and up) and tabs are refused.
    if (path.empty() || !std::all_of(path.begin(), path.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return false;
    // A leading slash is skipped, so "/a/b" checks "a" and "b"; "a//b" and "a/" yield an empty
    // part and are refused.
    std::size_t start = path.front() == '/' ? 1 : 0;
    while (true) {
        const std::size_t end = path.find('/', start);
        // At the last part end is npos, so end - start wraps and substr takes the rest.
        const std::string_view part = std::string_view(path).substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Only ASCII letters are folded; the comparison is on unsigned values.
        const auto lower = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
        return lower(x) < lower(y);
    });
}

} // namespace

std::optional<std::vector<std::string>> PlainReadingOrder(const std::vector<std::string>& files,
                                                          const std::string& currentFolder)
{
    // With zero or one file no order is needed, and the folder is not checked.
    if (files.size() < 2)
        return files;
    // "/" is accepted even though IsPlainPath refuses its empty part.
    if (currentFolder != "/" && !IsPlainPath(currentFolder))
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> byFullPath;
    for (const std::string& file : files) {
        if (file == "-") {
            byFullPath.emplace_back(file, file);
            continue;
        }
        if (!IsPlainPath(file))
            return std::nullopt;
        // For example, folder "/home/u" and file "b.bin" give "/home/u/b.bin"; folder "/" gives
        // "/b.bin".
        std::string full = file.front() == '/' ? file : currentFolder + (currentFolder == "/" ? "" : "/") + file;
        byFullPath.emplace_back(std::move(full), file);
    }
    // A stable sort keeps the given order of names that differ only in case, and of duplicates.
    std::stable_sort(byFullPath.begin(), byFullPath.end(),
                     [](const auto& a, const auto& b) { return LessIgnoringCase(a.first, b.first); });
    std::vector<std::string> ordered;
    for (auto& entry : byFullPath)
        ordered.push_back(std::move(entry.second));
    return ordered;
}

} // namespace ardune::decode
