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

// Latin1 with each control byte (0x00-0x1F, 0x7F, 0x80-0x9F) written as
// "\xNN", for a label whose font would draw those as boxes or nothing.
inline QString VisibleLatin1(std::string_view text)
{
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0))
            shown += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            shown += QChar(byte);
    }
    return shown;
}

} // namespace ardune
