// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string_view>

namespace ardune {

// 8-bit text of the decoder and the files (ISO 8859-1) as Qt text.
inline QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace ardune
