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
    // At 100 % the window keeps its designed place and size, whatever the screen.
    if (devicePixelRatioF() <= 1.0 || screen() == nullptr) {
        return;
    }
    const QRect available = screen()->availableGeometry();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize fitted = size().boundedTo(available.size().shrunkBy(frame));
    if (fitted != size()) {
        resize(fitted);
    }
    const QSize outer = fitted.grownBy(frame);
    const QPoint place(std::clamp(x(), available.left(), available.right() + 1 - outer.width()),
                       std::clamp(y(), available.top(), available.bottom() + 1 - outer.height()));
    if (place != pos()) {
        move(place);
    }
}

void HelpWindow::updatePictures() {
    const qreal ratio = devicePixelRatioF();
    if (ratio == m_pictureRatio) {
        return;
    }
    m_pictureRatio = ratio;
    m_ui->deviceListImage->setPixmap(helpPicture(HelpPicture::DeviceList, ratio));
    m_ui->runDialogImage->setPixmap(helpPicture(HelpPicture::RunDialog, ratio));
}

} // namespace kiru
