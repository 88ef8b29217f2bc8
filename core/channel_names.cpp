// SPDX-License-Identifier: MIT
#include "core/channel_names.h"

#include "core/channel_table.h"

#include <algorithm>
#include <vector>

namespace ardune {
namespace {

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string ChannelNameOf(std::string_view caption)
{
    std::vector<std::string> words;
    // Only a sign at the very start becomes a word; a sign later in the caption just separates
    // words like any other mark.
    if (caption.starts_with('+') || caption.starts_with('-')) {
        words.emplace_back(caption[0] == '+' ? "pos" : "neg");
        caption.remove_prefix(1);
    }
    std::string word;
    for (const char c : caption) {
        if (IsLetter(c) || IsDigit(c)) {
            // Only ASCII letters and digits are kept, so any other byte, such as either UTF-8 byte
            // of "°", ends a word.
            word += Lower(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    // Every stored word is non-empty, so front() has a character; the rotation moves the last word
    // ahead: "1 Min Load " gives [1, min, load], then [load, 1, min].
    if (!words.empty() && IsDigit(words.front().front()))
        std::rotate(words.begin(), words.end() - 1, words.end());
    std::string name;
    for (const std::string& w : words) {
        if (!name.empty())
            name += '_';
        name += w;
    }
    return name;
}

const std::array<std::string, kChannelCount>& ChannelNames()
{
    // The immediately invoked lambda fills the array once, on the first call.
    static const std::array<std::string, kChannelCount> names = [] {
        std::array<std::string, kChannelCount> n;
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] = ChannelNameOf(ChannelTable[i].caption);
        return n;
    }();
    return names;
}

} // namespace ardune
