// SPDX-License-Identifier: MIT
#pragma once

#include <cstring>
#include <locale.h>
#include <string>

namespace ardune::test {

// The system's text for an errno value as a program that takes its locale
// from the environment (as every Qt application does) words it: the reasons
// in our messages are the system's own, in the user's language.
inline std::string SystemReason(int error)
{
    static const locale_t messages = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    return messages ? strerror_l(error, messages) : std::strerror(error);
}

} // namespace ardune::test
