// SPDX-License-Identifier: MIT
#include "common/batch_order.h"

#include <algorithm>

namespace ardune {

bool BatchOrderLess(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

QStringList SortedBatch(QStringList files)
{
    // Stable, so paths that differ only in letter case keep the order in which they were given.
    std::stable_sort(files.begin(), files.end(), BatchOrderLess);
    return files;
}

} // namespace ardune
