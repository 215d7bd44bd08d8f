// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The window that tells how to find the sensor's COM port and opens the device list.

#include <QWidget>
#include <memory>

namespace Ui {
class HelpWindow;
}

namespace kiru {

class DeviceManagerOpener;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Hidden after creation; closing it hides it. Opens the device list of this system.
    explicit HelpWindow(QWidget* parent = nullptr);
    // The same window with the given way of opening the device list.
    explicit HelpWindow(std::unique_ptr<DeviceManagerOpener> opener, QWidget* parent = nullptr);
    ~HelpWindow() override;

    // What the "Click here  " button does: opens the device list; a failure goes to the
    // error report.
    void openDeviceManager();

    // Fits the window, with a frame of the given margins, into the free area of a screen:
    // where the designed size is too large for it (1283 x 700 at 150 % on a 1920 x 1080
    // display is 1924 x 1050 pixels), the window is made smaller, keeping 24 pixels to each
    // edge, and each picture that no longer fits is drawn smaller, whole, instead of being
    // cut off. The window then moves where needed so that none of it is off the area. Done
    // on every show.
    void fitInto(const QRect& screenArea, const QMargins& frame);

protected:
    bool event(QEvent* event) override;

private:
    // Renders the pictures for the device pixel ratio of the screen the window is on and
    // their scale, when either differs from what they were rendered for.
    void updatePictures();
    // fitInto() with the window's screen and frame.
    void fitIntoScreen();

    std::unique_ptr<Ui::HelpWindow> m_ui;
    std::unique_ptr<DeviceManagerOpener> m_opener;
    QSize m_designedSize;
    QRect m_deviceListRect;
    QRect m_runDialogRect;
    qreal m_deviceListScale = 1;
    qreal m_runDialogScale = 1;
    qreal m_pictureRatio = 0;
    qreal m_renderedDeviceListScale = 0;
    qreal m_renderedRunDialogScale = 0;
};

} // namespace kiru
