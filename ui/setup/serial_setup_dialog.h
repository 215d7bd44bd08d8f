// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The port setup dialog: picks a port and its line settings. It never opens a port.

#include "serial/serial_settings.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace kiru {

class SerialSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit SerialSetupDialog(const SerialSettings& current, QWidget* parent = nullptr);
    ~SerialSetupDialog() override;

    // The six values as the fields show them now.
    SerialSettings settings() const;

    // Shows the dialog modally, centred over parent. The chosen settings on OK, nothing on
    // Cancel or close.
    static std::optional<SerialSettings> ask(const SerialSettings& current, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiru
