// SPDX-License-Identifier: MIT
// The surroundings for the build without Qt.
#include "tools/ardune-decode/surroundings.h"

#include "tools/ardune-decode/locale_separators.h"
#include "tools/ardune-decode/plain_batch_order.h"

#include <filesystem>
#include <system_error>

namespace ardune::decode {

// Returns false when it cannot settle them here: with --connect, with no separator from the
// environment, or when the order cannot be found; options may then be partly settled, since a
// separator set first stays set.
bool SettleSurroundings(Options& options)
{
    if (options.connect)
        return false;
    if (!options.decimalSeparator) {
        options.decimalSeparator = RegionalSeparatorFromEnvironment();
        if (!options.decimalSeparator)
            return false;
    }
    // None or one file needs no ordering, but keepOrder is still set below.
    if (!options.keepOrder && options.files.size() > 1) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (error)
            return false;
        // An empty result means no order could be found; the files are then left as given and
        // false is returned.
        auto ordered = PlainReadingOrder(options.files, current.string());
        if (!ordered)
            return false;
        options.files = std::move(*ordered);
    }
    options.keepOrder = true;
    return true;
}

} // namespace ardune::decode
