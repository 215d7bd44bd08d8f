// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "help_window.h"

#include "device_manager.h"
#include "resources/kiru_resources.h"
#include "ui/error/error_report.h"
#include "ui_help_window.h"

#include <QEvent>
#include <QFont>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace kiru {

namespace {

// The window is designed with the "Segoe UI Semibold" face. Where it is missing, a narrow
// bold face keeps every text inside its designed rectangle.
const QStringList fontFamilies = {QStringLiteral("Segoe UI Semibold"),
                                  QStringLiteral("Nimbus Sans Narrow"),
                                  QStringLiteral("DejaVu Sans Condensed")};

// Font heights are designed in pixels; the form gives them as the "fontPixelSize" property
// of each widget with a font of its own.
void applyDesignedFonts(QWidget* root) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        const QVariant pixelSize = widget->property("fontPixelSize");
        if (!pixelSize.isValid()) {
            continue;
        }
        QFont font = widget->font();
        font.setFamilies(fontFamilies);
        font.setPixelSize(pixelSize.toInt());
        widget->setFont(font);
    }
}

} // namespace

HelpWindow::HelpWindow(QWidget* parent) : HelpWindow(makeDeviceManagerOpener(), parent) {}

HelpWindow::HelpWindow(std::unique_ptr<DeviceManagerOpener> opener, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::HelpWindow>()), m_opener(std::move(opener)) {
    m_ui->setupUi(this);
    applyDesignedFonts(this);
    m_designedSize = size();
    m_deviceListRect = m_ui->deviceListImage->geometry();
    m_runDialogRect = m_ui->runDialogImage->geometry();
    // The designed position is that of the window's frame.
    move(153, 74);
    // A secondary window: the program ends with the main window, whatever this one shows.
    setAttribute(Qt::WA_QuitOnClose, false);

    updatePictures();
    m_ui->openDeviceManagerButton->setFocus();

    connect(m_ui->openDeviceManagerButton, &QPushButton::clicked, this,
            guarded([this](bool /*checked*/) { openDeviceManager(); }));
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::openDeviceManager() {
    m_opener->open(this);
}

bool HelpWindow::event(QEvent* event) {
    // Shown on a screen, or moved to another one: its scaling may differ from the last.
    if (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal) {
        updatePictures();
        fitIntoScreen();
    }
    return QWidget::event(event);
}

void HelpWindow::fitIntoScreen() {
    if (screen() == nullptr) {
        return;
    }
    // The frame of a window not yet on the screen is what the system will give it; a window
    // manager that draws it larger shows up in frameGeometry() once the window is there.
    QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (isVisible()) {
        const QRect outer = frameGeometry();
        const QRect inner = geometry();
        const QMargins drawn(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        frame = QMargins(std::max(frame.left(), drawn.left()), std::max(frame.top(), drawn.top()),
                         std::max(frame.right(), drawn.right()),
                         std::max(frame.bottom(), drawn.bottom()));
    }
    fitInto(screen()->availableGeometry(), frame);
}

void HelpWindow::fitInto(const QRect& screenArea, const QMargins& frame) {
    // Cut down, the window keeps some room to the screen's edges: a window manager may draw a
    // frame larger than the system reports (openbox around a window of Wine: its title bar
    // comes on top of the one Windows reckons with), and a window filling the screen to the
    // pixel would look maximized.
    const int room = 24;
    const bool fits = m_designedSize.grownBy(frame).width() <= screenArea.width() &&
                      m_designedSize.grownBy(frame).height() <= screenArea.height();
    const QRect available =
        fits ? screenArea : screenArea.marginsRemoved(QMargins(room, room, room, room));
    const QSize client = m_designedSize.boundedTo(available.size().shrunkBy(frame));
    if (client != size()) {
        resize(client);
    }
    // The largest scale at which the picture's designed part fits what is left of the
    // window right of and below its corner.
    const auto fittingScale = [&client](const QRect& designed) {
        const qreal across = qreal(client.width() - designed.x()) / designed.width();
        const qreal down = qreal(client.height() - designed.y()) / designed.height();
        return std::clamp(std::min(across, down), qreal(0.05), qreal(1));
    };
    m_deviceListScale = fittingScale(m_deviceListRect);
    m_runDialogScale = fittingScale(m_runDialogRect);
    const auto scaled = [](const QRect& designed, qreal scale) {
        return QRect(designed.topLeft(), (QSizeF(designed.size()) * scale).toSize());
    };
    m_ui->deviceListImage->setGeometry(scaled(m_deviceListRect, m_deviceListScale));
    m_ui->runDialogImage->setGeometry(scaled(m_runDialogRect, m_runDialogScale));
    updatePictures();

    const QSize outer = client.grownBy(frame);
    const QPoint place(
        std::clamp(x(), available.left(),
                   std::max(available.left(), available.right() + 1 - outer.width())),
        std::clamp(y(), available.top(),
                   std::max(available.top(), available.bottom() + 1 - outer.height())));
    if (place != pos()) {
        move(place);
    }
}

void HelpWindow::updatePictures() {
    const qreal ratio = devicePixelRatioF();
    if (ratio == m_pictureRatio && m_deviceListScale == m_renderedDeviceListScale &&
        m_runDialogScale == m_renderedRunDialogScale) {
        return;
    }
    m_pictureRatio = ratio;
    m_renderedDeviceListScale = m_deviceListScale;
    m_renderedRunDialogScale = m_runDialogScale;
    m_ui->deviceListImage->setPixmap(
        helpPicture(HelpPicture::DeviceList, ratio, m_deviceListScale));
    m_ui->runDialogImage->setPixmap(helpPicture(HelpPicture::RunDialog, ratio, m_runDialogScale));
}

} // namespace kiru
