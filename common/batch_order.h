// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

namespace ardune {

// The order in which a batch of captures is read: full paths ascending,
// letter case ignored (the viewer and the headless decoder agree on it).
QStringList SortedBatch(QStringList files);
bool BatchOrderLess(const QString& a, const QString& b);

} // namespace ardune
