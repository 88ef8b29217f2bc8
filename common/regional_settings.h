// SPDX-License-Identifier: MIT
#pragma once

class QLocale;

namespace ardune {

// The decimal separator of the user's regional settings (QLocale), where it
// is one 8-bit character; '.' otherwise. The viewer and the headless decoder
// both take it from here, so that their files agree.
char RegionalDecimalSeparator();
// The same rule for any locale.
char DecimalSeparatorOf(const QLocale& locale);

} // namespace ardune
