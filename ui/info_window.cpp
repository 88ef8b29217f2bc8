// SPDX-License-Identifier: MIT
#include "ui/info_window.h"

#include "ui/artwork.h"
#include "ui/channel_pages.h"
#include "ui/form_layout.h"

#include <QFrame>
#include <QLabel>
#include <QScreen>

namespace ardune {
namespace {

using layout::Placement;
using layout::PxRect;

// The Info window's client area in twips: 8220 x 5430 gives 548 x 362 px.
constexpr Placement kClient{"Info", 0, 0, 8220, 5430};
constexpr Placement kTitle{"Label1", 120, 120, 4335, 375};
constexpr Placement kFrame{"Frame1", 120, 1440, 3375, 615};
// Placed relative to the frame, not the window, because its label is created as the frame's child.
constexpr Placement kVersion{"Label2", 120, 240, 3135, 255};
constexpr Placement kDisclaimer{"Label11", 120, 3720, 7935, 1575};
constexpr Placement kImage{"Image1", 4560, 0, 3510, 3630};

// A label named and placed after `place`, in the window's default font; callers change its font or
// alignment through the returned pointer.
QLabel* AddLabel(QWidget* parent, const Placement& place, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(place.name));
    label->setGeometry(PxRect(place));
    label->setFont(WindowFont());
    return label;
}

} // namespace

QString InfoWindow::VersionLine()
{
    // The version line is built here from literals; nothing in it comes from the build.
    return QStringLiteral("Version ") + QStringLiteral("0.4") + QStringLiteral("    (") +
           QStringLiteral("23 Sep 2018") + QStringLiteral(")");
}

InfoWindow::InfoWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QLatin1String(kClient.name));
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(AppIcon());
    // The window has no parent, so it is freed when the user closes it, not when the main window
    // goes away.
    setAttribute(Qt::WA_DeleteOnClose);
    // The fixed size comes from kClient, so the window cannot be resized and its twip placements
    // always fit.
    setFixedSize(PxRect(kClient).size());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Without autofill the white Window colour set in the palette would not be painted behind the
    // labels.
    setAutoFillBackground(true);

    AddLabel(this, kTitle, QStringLiteral("Ardune Telemetry Decoder"))->setFont(WindowFont(13.5));

    auto* frame = new QFrame(this);
    frame->setObjectName(QLatin1String(kFrame.name));
    frame->setGeometry(PxRect(kFrame));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    // The version text is centred inside its label, which itself is placed inside the box frame.
    AddLabel(frame, kVersion, VersionLine())->setAlignment(Qt::AlignCenter);

    QLabel* disclaimer = AddLabel(
        this, kDisclaimer,
        QStringLiteral("This program is provided as it is, without any warranty: no promise is made that it "
                       "works, that it suits any purpose, or that the values it shows are right. You use it at "
                       "your own risk. Check any figure that matters against the satellite team's own data."));
    // The disclaimer uses its own smaller sans-serif font instead of WindowFont(), wrapped to the
    // label's width and drawn in grey.
    QFont arial(QStringLiteral("Liberation Sans"));
    arial.setPointSizeF(8.25);
    disclaimer->setFont(arial);
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette grey = disclaimer->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    disclaimer->setPalette(grey);

    // An empty label used only to show the picture, centred in the kImage area.
    QLabel* image = AddLabel(this, kImage, QString());
    image->setPixmap(QPixmap::fromImage(SatellitePicture()));
    image->setAlignment(Qt::AlignCenter);

    // Centres the window on the available area of its screen; without a screen it stays where Qt
    // places it.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

} // namespace ardune
