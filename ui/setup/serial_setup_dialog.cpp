// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "serial_setup_dialog.h"

#include "serial/port_list.h"
#include "serial/serial_option_names.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <array>

namespace kiru {

namespace {

template <typename Value, std::size_t N>
void fillChoices(QComboBox* box, const std::array<SerialChoiceName<Value>, N>& choices,
                 Value current) {
    for (const auto& choice : choices) {
        box->addItem(QLatin1String(choice.shown));
        if (choice.value == current) {
            box->setCurrentIndex(box->count() - 1);
        }
    }
}

// The value of the chosen entry; `fallback` when none is chosen.
template <typename Value, std::size_t N>
Value chosen(const QComboBox* box, const std::array<SerialChoiceName<Value>, N>& choices,
             Value fallback) {
    const int index = box->currentIndex();
    return index >= 0 && static_cast<std::size_t>(index) < N ? choices[index].value : fallback;
}

// Shows what a port is next to its name in the drop-down list, while the item's text, which
// becomes the field's text when picked, stays the bare port name.
class PortItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString about = index.data(Qt::ToolTipRole).toString();
        if (!about.isEmpty()) {
            option->text += QStringLiteral("  (") + about + QLatin1Char(')');
        }
    }
};

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* boldButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    return button;
}

constexpr int fieldWidth = 200;

} // namespace

struct SerialSetupDialog::Private {
    SerialSettings initial;
    QComboBox* port = nullptr;
    QComboBox* baudRate = nullptr;
    QComboBox* dataBits = nullptr;
    QComboBox* stopBits = nullptr;
    QComboBox* parity = nullptr;
    QComboBox* flowControl = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

    void refreshPorts();
};

void SerialSetupDialog::Private::refreshPorts() {
    const QString text = port->currentText();
    port->clear();
    for (const PortDescription& choice : portChoices()) {
        port->addItem(choice.name);
        port->setItemData(port->count() - 1, portSummary(choice), Qt::ToolTipRole);
    }
    // The field keeps its text, whether or not that port is in the list.
    const int index = port->findText(text, Qt::MatchExactly);
    port->setCurrentIndex(index);
    port->setEditText(text);
}

SerialSetupDialog::SerialSetupDialog(const SerialSettings& current, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>()) {
    d->initial = current;
    setWindowTitle(QStringLiteral("Setup"));
#ifdef Q_OS_WIN
    setFont(QFont(QStringLiteral("MS Sans Serif")));
#endif

    auto* group = new QGroupBox(QStringLiteral(" Settings "), this);
    group->setObjectName(QStringLiteral("settingsGroup"));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    int row = 0;
    auto addRow = [&](const QString& label, const QString& name) {
        auto* box = new QComboBox(group);
        box->setObjectName(name);
        box->setFixedWidth(fieldWidth);
        ++row;
        grid->addWidget(boldLabel(label, group), row - 1, 0);
        grid->addWidget(box, row - 1, 1);
        return box;
    };
    d->port = addRow(QStringLiteral("Port"), QStringLiteral("portCombo"));
    d->baudRate = addRow(QStringLiteral("Baud rate"), QStringLiteral("baudRateCombo"));
    d->dataBits = addRow(QStringLiteral("Data bits"), QStringLiteral("dataBitsCombo"));
    d->stopBits = addRow(QStringLiteral("Stop bits"), QStringLiteral("stopBitsCombo"));
    d->parity = addRow(QStringLiteral("Parity"), QStringLiteral("parityCombo"));
    d->flowControl = addRow(QStringLiteral("Flow control"), QStringLiteral("flowControlCombo"));

    d->port->setEditable(true);
    d->port->setInsertPolicy(QComboBox::NoInsert);
    // Device names are case-sensitive: a typed "ttys0" must not become a listed "ttyS0",
    // neither by the completion nor by the match that Enter makes.
    d->port->completer()->setCaseSensitivity(Qt::CaseSensitive);
    d->port->setItemDelegate(new PortItemDelegate(d->port));
    d->port->setEditText(current.device);

    const auto& rates = supportedBaudRates();
    for (qsizetype i = 0; i < rates.size(); ++i) {
        d->baudRate->addItem(QString::number(rates[i]));
        if (rates[i] == current.baudRate) {
            d->baudRate->setCurrentIndex(static_cast<int>(i));
        }
    }
    if (!rates.contains(current.baudRate)) {
        d->baudRate->setCurrentIndex(-1);
    }
    fillChoices(d->dataBits, dataBitsNames, current.dataBits);
    fillChoices(d->stopBits, stopBitsNames, current.stopBits);
    fillChoices(d->parity, parityNames, current.parity);
    fillChoices(d->flowControl, flowControlNames, current.flowControl);

    d->ok = boldButton(QStringLiteral("OK"), this);
    d->ok->setObjectName(QStringLiteral("okButton"));
    d->ok->setDefault(true);
    d->cancel = boldButton(QStringLiteral("Cancel"), this);
    d->cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(d->ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(d->cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->ok);
    buttons->addWidget(d->cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // The dialog's size is fixed; a system font too wide for it widens it rather than cut
    // the fields off.
    setFixedSize(sizeHint().expandedTo(QSize(310, 272)));
}

SerialSetupDialog::~SerialSetupDialog() = default;

SerialSettings SerialSetupDialog::settings() const {
    SerialSettings result = d->initial;
    result.device = d->port->currentText();
    const int rateIndex = d->baudRate->currentIndex();
    if (rateIndex >= 0) {
        result.baudRate = supportedBaudRates().at(rateIndex);
    }
    result.dataBits = chosen(d->dataBits, dataBitsNames, d->initial.dataBits);
    result.stopBits = chosen(d->stopBits, stopBitsNames, d->initial.stopBits);
    result.parity = chosen(d->parity, parityNames, d->initial.parity);
    result.flowControl = chosen(d->flowControl, flowControlNames, d->initial.flowControl);
    return result;
}

void SerialSetupDialog::showEvent(QShowEvent* event) {
    d->refreshPorts(); // gathered afresh at each showing
    QDialog::showEvent(event);
    d->ok->setFocus(Qt::OtherFocusReason);
}

std::optional<SerialSettings> SerialSetupDialog::ask(const SerialSettings& current,
                                                     QWidget* parent) {
    SerialSetupDialog dialog(current, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.settings();
}

} // namespace kiru
