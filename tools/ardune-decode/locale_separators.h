// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace ardune::decode {

// The decimal separator of a regional setting's name ("de_DE.UTF-8", "C"),
// exactly as the viewer takes it through Qt, looked up in a table made from
// Qt's locale data at build time. Nothing when the name has a form the table
// cannot answer for certain (a script, an unknown code, other spellings).
std::optional<char> SeparatorOfLocaleName(std::string_view name);

// The same for the setting in force: LC_ALL, else LC_NUMERIC, else LANG,
// else "C" (the order the viewer's Qt reads them in).
std::optional<char> RegionalSeparatorFromEnvironment();

} // namespace ardune::decode
