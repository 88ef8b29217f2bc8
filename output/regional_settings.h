// SPDX-License-Identifier: MIT
#pragma once

namespace ardune {

// The decimal separator of the user's regional settings (QLocale), where it
// is one 8-bit character; '.' otherwise. The viewer and the headless decoder
// both take it from here, so that their files agree.
char RegionalDecimalSeparator();

} // namespace ardune
