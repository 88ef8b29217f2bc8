// SPDX-License-Identifier: MIT
// The regional separator and the batch order, from the viewer's own code.
#include "tools/ardune-decode/surroundings.h"

#include "common/batch_order.h"
#include "common/regional_settings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace ardune::decode {
namespace {

// Sorted by their full paths, but named as the user gave them.
std::vector<std::string> ReadingOrder(const std::vector<std::string>& files)
{
    std::vector<std::pair<QString, std::string>> byFullPath;
    for (const std::string& file : files) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(file));
        byFullPath.emplace_back(file == "-" ? name : QFileInfo(name).absoluteFilePath(), file);
    }
    std::stable_sort(byFullPath.begin(), byFullPath.end(),
                     [](const auto& a, const auto& b) { return BatchOrderLess(a.first, b.first); });
    std::vector<std::string> ordered;
    for (const auto& entry : byFullPath)
        ordered.push_back(entry.second);
    return ordered;
}

} // namespace

void SettleSurroundings(Options& options)
{
    if (!options.decimalSeparator)
        options.decimalSeparator = RegionalDecimalSeparator();
    if (!options.keepOrder)
        options.files = ReadingOrder(options.files);
    options.keepOrder = true;
}

} // namespace ardune::decode
