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

protected:
    bool event(QEvent* event) override;

private:
    // Renders the pictures for the device pixel ratio of the screen the window is on, when it
    // differs from the one they were rendered for.
    void updatePictures();
    // On a scaled display the designed window can be larger than the screen (1283 x 700 at
    // 150 % on a 1920 x 1080 display): it is then moved and cut down so that it fits.
    void fitIntoScreen();

    std::unique_ptr<Ui::HelpWindow> m_ui;
    std::unique_ptr<DeviceManagerOpener> m_opener;
    qreal m_pictureRatio = 0;
};

} // namespace kiru
