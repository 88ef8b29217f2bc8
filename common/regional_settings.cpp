// SPDX-License-Identifier: MIT
#include "common/regional_settings.h"

#include <QLocale>

namespace ardune {

char RegionalDecimalSeparator()
{
    return DecimalSeparatorOf(QLocale());
}

char DecimalSeparatorOf(const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    // An empty separator, one of several units, or one above code 255 cannot be a single 8-bit
    // char, so '.' is returned.
    return point.size() == 1 && point[0].unicode() < 256 ? static_cast<char>(point[0].unicode()) : '.';
}

} // namespace ardune
