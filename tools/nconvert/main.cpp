// SPDX-License-Identifier: MIT
// nconvert: turns the viewer's screenshot bitmap into a PNG picture.
//
//   nconvert -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE...
//
// Writes FILE's name with the extension "png" next to FILE, with a palette of
// at most N colours (256 by default) and the colour R,G,B transparent. -D
// deletes FILE once its PNG is written; -quiet prints nothing. Exit codes:
// 0 done, 1 a file failed, 2 wrong usage.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Defaults: a palette of up to 256 colours and no transparent colour.
struct Options {
    int colours = 256;
    std::optional<QRgb> transparent;
    bool quiet = false;
    bool deleteSource = false;
    QStringList files;
};

constexpr const char* kUsage = "usage: nconvert -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE...\n";

// The whole text must be a number inside [low, high], both ends included: with 0 and 255, "12"
// gives 12, while "300" or "12a" give nothing.
std::optional<int> Number(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= low && value <= high ? std::optional<int>(value) : std::nullopt;
}

std::optional<Options> Parse(const QStringList& args)
{
    Options o;
    bool png = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // next moves i forward itself, so an option's values are taken from the arguments that
        // follow it; a missing value gives nothing, as an out-of-range one does.
        const auto next = [&](int low, int high) {
            return ++i < args.size() ? Number(args[i], low, high) : std::nullopt;
        };
        if (a == QLatin1String("-out")) {
            // -out must be followed by exactly "png"; anything else, or nothing, is wrong usage.
            png = ++i < args.size() && args[i] == QLatin1String("png");
            if (!png)
                return std::nullopt;
        } else if (a == QLatin1String("-transpcolor")) {
            // Separate declarators are evaluated in order, so "-transpcolor 255 0 255" reads r, g
            // and b left to right.
            const auto r = next(0, 255), g = next(0, 255), b = next(0, 255);
            if (!r || !g || !b)
                return std::nullopt;
            o.transparent = qRgb(*r, *g, *b);
        } else if (a == QLatin1String("-colors")) {
            // Between 2 and 256, the most an 8-bit indexed picture holds.
            const auto n = next(2, 256);
            if (!n)
                return std::nullopt;
            o.colours = *n;
        } else if (a == QLatin1String("-quiet")) {
            o.quiet = true;
        } else if (a == QLatin1String("-D")) {
            o.deleteSource = true;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return std::nullopt;
        } else {
            o.files << a;
        }
    }
    // Without "-out png", or without a file, the usage is wrong.
    if (!png || o.files.isEmpty())
        return std::nullopt;
    return o;
}

// The most frequent colours, at most `limit`, the transparent one included.
QList<QRgb> Palette(const QImage& image, int limit, std::optional<QRgb> keep)
{
    // Alpha is forced to opaque before counting, so pixels that differ only in alpha count as one
    // colour.
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    std::vector<std::pair<qint64, QRgb>> byCount;
    byCount.reserve(static_cast<std::size_t>(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.emplace_back(it.value(), it.key());
    // Most frequent first; std::sort is not stable, so the order among colours of equal count is
    // unspecified.
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<QRgb> palette;
    // The transparent colour goes first only when the picture has it, and then takes one of the
    // `limit` places.
    if (keep && counts.contains(*keep | 0xFF000000u))
        palette << (*keep | 0xFF000000u);
    for (const auto& entry : byCount) {
        if (palette.size() >= limit)
            break;
        // Skips the transparent colour if it was already put first.
        if (!palette.contains(entry.second))
            palette << entry.second;
    }
    return palette;
}

QString PngPath(const QString& file)
{
    const QFileInfo info(file);
    // "shot.bmp" gives "shot.png", "a.b.bmp" gives "a.b.png" (only the last extension goes), and
    // "shot" gives "shot.png", all in the source's folder.
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + QStringLiteral(".png"));
}

bool Convert(const QString& file, const Options& o)
{
    QImage image(file);
    if (image.isNull()) {
        std::fprintf(stderr, "nconvert: cannot read %s\n", qPrintable(file));
        return false;
    }
    // In RGB32 each scan line is a row of QRgb values, as Palette reads them.
    image = image.convertToFormat(QImage::Format_RGB32);
    const QList<QRgb> palette = Palette(image, o.colours, o.transparent);
    // Each pixel takes the nearest palette colour; ThresholdDither maps without spreading the
    // error into a dither pattern.
    QImage indexed = image.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
    if (o.transparent) {
        for (int i = 0; i < indexed.colorCount(); ++i) {
            // Only red, green and blue are compared; the matching entry is given alpha 0, which
            // the PNG writer stores as transparency.
            if ((indexed.color(i) & 0xFFFFFFu) == (*o.transparent & 0xFFFFFFu))
                indexed.setColor(i, *o.transparent & 0x00FFFFFFu);
        }
    }
    const QString png = PngPath(file);
    if (!indexed.save(png, "PNG")) {
        std::fprintf(stderr, "nconvert: cannot write %s\n", qPrintable(png));
        return false;
    }
    // The source is deleted only after its PNG was saved, so a failed write keeps the original.
    if (o.deleteSource && !QFile::remove(file)) {
        std::fprintf(stderr, "nconvert: cannot delete %s\n", qPrintable(file));
        return false;
    }
    if (!o.quiet)
        std::printf("Conversion of %s into %s: OK\n", qPrintable(file), qPrintable(png));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program's own name; QCoreApplication::arguments decodes the rest by the
    // locale.
    const std::optional<Options> options = Parse(QCoreApplication::arguments().mid(1));
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    bool ok = true;
    for (const QString& file : options->files)
        ok = Convert(file, *options) && ok;
    return ok ? 0 : 1;
}
