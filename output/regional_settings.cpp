// SPDX-License-Identifier: MIT
#include "regional_settings.h"

#include <QLocale>

namespace ardune {

char RegionalDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    // A separator that is not one character below 256 becomes '.'.
    return point.size() == 1 && point[0].unicode() < 256 ? static_cast<char>(point[0].unicode()) : '.';
}

} // namespace ardune
