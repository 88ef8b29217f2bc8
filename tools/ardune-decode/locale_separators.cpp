// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/locale_separators.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace ardune::decode {
namespace {

struct LocaleSeparator {
    const char* name;
    int separator;
};

constexpr LocaleSeparator kSeparators[] = {
#include "locale_separators.inc"
};

bool AllOf(std::string_view text, char low, char high)
{
    return std::all_of(text.begin(), text.end(), [=](char c) { return c >= low && c <= high; });
}

// What Qt reads of a name: "ll" alone, or "ll_TT" followed by nothing or by
// a codeset (".UTF-8") or modifier ("@euro"), which it passes over.
std::optional<std::string_view> LanguageAndTerritory(std::string_view name)
{
    const std::size_t underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    if (language.size() < 2 || language.size() > 3 || !AllOf(language, 'a', 'z'))
        return std::nullopt;
    if (underscore == std::string_view::npos)
        return name;
    std::string_view rest = name.substr(underscore + 1);
    const std::size_t end = rest.find_first_of(".@");
    const std::string_view territory = rest.substr(0, end);
    const bool letters = territory.size() == 2 && AllOf(territory, 'A', 'Z');
    const bool digits = territory.size() == 3 && AllOf(territory, '0', '9');
    if (!letters && !digits)
        return std::nullopt;
    return name.substr(0, underscore + 1 + territory.size());
}

} // namespace

std::optional<char> SeparatorOfLocaleName(std::string_view name)
{
    // "C", "POSIX" and "C.UTF-8" name no language: the C locale.
    if (name == "C" || name == "POSIX" || name.starts_with("C."))
        return '.';
    const std::optional<std::string_view> key = LanguageAndTerritory(name);
    if (!key)
        return std::nullopt;
    const auto* const entry =
        std::lower_bound(std::begin(kSeparators), std::end(kSeparators), *key,
                         [](const LocaleSeparator& e, std::string_view k) { return std::string_view(e.name) < k; });
    if (entry == std::end(kSeparators) || std::string_view(entry->name) != *key)
        return std::nullopt;
    return static_cast<char>(entry->separator);
}

std::optional<char> RegionalSeparatorFromEnvironment()
{
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return SeparatorOfLocaleName(value);
    }
    return '.'; // nothing set: the C locale
}

} // namespace ardune::decode
