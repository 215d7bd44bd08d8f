// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The port setup dialog, offscreen.
#include "serial/port_list.h"
#include "serial/serial_link.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/pty_pair.h"
#include "ui/setup/serial_setup_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace kiru {
namespace {

// Records a non-fatal failure naming the field when no combo box has that object name, and returns
// what findChild found.
QComboBox* combo(QWidget& dialog, const char* name) {
    auto* box = dialog.findChild<QComboBox*>(QString::fromLatin1(name));
    EXPECT_NE(box, nullptr) << name;
    return box;
}

// Item texts in index order, so a whole list can be compared with one QStringList; an empty box
// gives an empty list.
QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// Runs `answer` on the setup dialog once it is the active modal window.
void answerWhenShown(const std::function<void(SerialSetupDialog&)>& answer) {
    // Modals that are not a SerialSetupDialog are refused and polling goes on; if none shows
    // within the default deadline the test fails. Polling starts on a later turn of the event
    // loop, so this must be called before the call that shows and blocks on the dialog.
    test::answerModal(
        [answer](QWidget* modal) {
            auto* dialog = qobject_cast<SerialSetupDialog*>(modal);
            if (dialog == nullptr) {
                return false;
            }
            answer(*dialog);
            return true;
        },
        test::defaultDeadline, [] { ADD_FAILURE() << "the dialog never showed"; });
}

// Each choice here is other than the first item of its list (9600, 7 bits, two stop bits, odd
// parity, software flow), so a dialog that fell back to first items would show different fields.
SerialSettings unusualSettings() {
    SerialSettings settings;
    settings.device = QStringLiteral("ttyKiruAbsent9");
    settings.baudRate = 9600;
    settings.dataBits = QSerialPort::Data7;
    settings.stopBits = QSerialPort::TwoStop;
    settings.parity = QSerialPort::OddParity;
    settings.flowControl = QSerialPort::SoftwareControl;
    return settings;
}

TEST(SetupDialog, ShowsTheCurrentSettingsAndExactlyTheOfferedChoices) {
    SerialSetupDialog dialog(unusualSettings(), nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Setup"));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
    EXPECT_GE(dialog.width(), 310) << "310 x 272 unless the system font needs more";
    EXPECT_GE(dialog.height(), 272);
    auto* group = dialog.findChild<QGroupBox*>();
    EXPECT_EQ(group->title(), QStringLiteral(" Settings "));

    // Rows top to bottom: a bold label, then its field.
    auto* grid = qobject_cast<QGridLayout*>(group->layout());
    ASSERT_NE(grid, nullptr);
    const QStringList labels{"Port",      "Baud rate", "Data bits",
                             "Stop bits", "Parity",    "Flow control"};
    const char* fields[] = {"portCombo",     "baudRateCombo", "dataBitsCombo",
                            "stopBitsCombo", "parityCombo",   "flowControlCombo"};
    // The grid is read by position, so a change of row order or column fails here; each item is
    // asserted before widget() is called on it.
    for (int row = 0; row < labels.size(); ++row) {
        ASSERT_NE(grid->itemAtPosition(row, 0), nullptr) << row;
        ASSERT_NE(grid->itemAtPosition(row, 1), nullptr) << row;
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        ASSERT_NE(label, nullptr) << row;
        EXPECT_EQ(label->text(), labels[row]);
        EXPECT_TRUE(label->font().bold()) << row;
        EXPECT_EQ(grid->itemAtPosition(row, 1)->widget()->objectName(), QLatin1String(fields[row]));
        const QWidget* field = grid->itemAtPosition(row, 1)->widget();
        // Every field is 200 pixels wide, and its geometry must lie inside the group's contents
        // rectangle.
        EXPECT_EQ(field->width(), 200) << row;
        EXPECT_TRUE(group->contentsRect().contains(field->geometry())) << "not cut off: " << row;
    }

    // Exact lists, in order and spelling, "HardWare" included.
    EXPECT_EQ(itemsOf(combo(dialog, "baudRateCombo")),
              QStringList({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                           "38400", "56000", "57600", "115200", "128000", "230400", "256000",
                           "460800", "921600"}));
    EXPECT_EQ(itemsOf(combo(dialog, "dataBitsCombo")), QStringList({"8", "7", "6", "5"}));
    EXPECT_EQ(itemsOf(combo(dialog, "stopBitsCombo")), QStringList({"1", "1.5", "2"}));
    EXPECT_EQ(itemsOf(combo(dialog, "parityCombo")),
              QStringList({"None", "Odd", "Even", "Mark", "Space"}));
    EXPECT_EQ(itemsOf(combo(dialog, "flowControlCombo")),
              QStringList({"None", "Software", "HardWare"}));

    EXPECT_TRUE(combo(dialog, "portCombo")->isEditable());
    EXPECT_EQ(combo(dialog, "portCombo")->currentText(), QStringLiteral("ttyKiruAbsent9"))
        << "the current device shows although it is not in the list";
    EXPECT_EQ(combo(dialog, "baudRateCombo")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(combo(dialog, "dataBitsCombo")->currentText(), QStringLiteral("7"));
    EXPECT_EQ(combo(dialog, "stopBitsCombo")->currentText(), QStringLiteral("2"));
    EXPECT_EQ(combo(dialog, "parityCombo")->currentText(), QStringLiteral("Odd"));
    EXPECT_EQ(combo(dialog, "flowControlCombo")->currentText(), QStringLiteral("Software"));
    // settings() rebuilds the values from the fields, so equality with a fresh unusualSettings()
    // shows that each field both shows and gives back its value.
    EXPECT_EQ(dialog.settings(), unusualSettings());

    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_TRUE(ok->font().bold() && cancel->font().bold());
    EXPECT_EQ(dialog.focusWidget(), ok);
}

TEST(SetupDialog, ListsThePresentPortsThenTheSimulatedSensorAtEachShowing) {
    SerialSetupDialog dialog(SerialSettings{}, nullptr);
    // The present ports are read once; both showings must list them in that order with SIM last,
    // so the list is rebuilt at each show rather than appended to.
    const QList<PortDescription> present = presentPorts();
    QStringList expected;
    for (const PortDescription& port : present) {
        expected << port.name;
    }
    expected << QStringLiteral("SIM");
    for (int showing = 0; showing < 2; ++showing) {
        dialog.show();
        QComboBox* port = combo(dialog, "portCombo");
        EXPECT_EQ(itemsOf(port), expected) << "showing " << showing;
        // Each present port carries its own portSummary() as tooltip, and the last item a fixed
        // one.
        for (int i = 0; i < present.size(); ++i) {
            EXPECT_EQ(port->itemData(i, Qt::ToolTipRole).toString(), portSummary(present[i]))
                << expected[i].toStdString();
        }
        EXPECT_EQ(port->itemData(port->count() - 1, Qt::ToolTipRole).toString(),
                  QStringLiteral("Simulated sensor"));
        // With default-constructed settings the port field is expected to show COM1.
        EXPECT_EQ(port->currentText(), QStringLiteral("COM1"));
        dialog.hide();
    }
}

// A typed port name is taken exactly as typed, also when a listed port ("SIM") differs
// from it only in case: device names are case-sensitive ("ttys0" is not "ttyS0").
TEST(SetupDialog, TypedPortKeepsItsCase) {
    // A new dialog per text, so nothing typed before is left. Three texts differ from "SIM" only
    // in case and "si" is its prefix; the editable box's completion, case-insensitive by default,
    // must not turn any of them into "SIM".
    for (const char* typed : {"sim", "Sim", "sIM", "si"}) {
        SerialSetupDialog dialog(SerialSettings{}, nullptr);
        dialog.show();
        QLineEdit* field = combo(dialog, "portCombo")->lineEdit();
        ASSERT_NE(field, nullptr);
        // The field starts with the current device, so it is emptied before typing.
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(dialog.settings().device.toStdString(), typed);
    }
}

// One row of the parameterised test: name becomes the test name's suffix, field is the combo box's
// object name, text the choice made, and holds checks the resulting settings.
struct ChoiceCase {
    const char* name;
    const char* field;
    const char* text;
    std::function<bool(const SerialSettings&)> holds;
};

// Lets gtest print a case by its name instead of as raw bytes, which the std::function member
// would cause.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class SetupChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SetupChoice, BecomesTheSetting) {
    const ChoiceCase& c = GetParam();
    SerialSetupDialog dialog(SerialSettings{}, nullptr);
    dialog.show();
    QComboBox* box = combo(dialog, c.field);
    const QString text = QString::fromUtf8(c.text);
    // findText matches exactly and case-sensitively by default. An editable box takes a matching
    // item or else the typed text; a fixed list must hold the text, asserted so that a missing
    // choice fails instead of selecting index -1.
    if (box->isEditable()) {
        const int index = box->findText(text);
        index >= 0 ? box->setCurrentIndex(index) : box->setEditText(text);
    } else {
        ASSERT_GE(box->findText(text), 0) << c.text;
        box->setCurrentIndex(box->findText(text));
    }
    EXPECT_TRUE(c.holds(dialog.settings()));
}

// " com3 " has spaces and lower case and matches no item, so it is typed and must come back
// untrimmed. The names become test names, so they hold only letters.
INSTANTIATE_TEST_SUITE_P(
    Fields, SetupChoice,
    testing::Values(
        ChoiceCase{"TypedPortKeptAsTyped", "portCombo", " com3 ",
                   [](const SerialSettings& s) { return s.device == " com3 "; }},
        ChoiceCase{"PickedSimulatedSensor", "portCombo", "SIM",
                   [](const SerialSettings& s) { return s.device == "SIM"; }},
        ChoiceCase{"SlowestRate", "baudRateCombo", "110",
                   [](const SerialSettings& s) { return s.baudRate == 110; }},
        ChoiceCase{"OddRate", "baudRateCombo", "56000",
                   [](const SerialSettings& s) { return s.baudRate == 56000; }},
        ChoiceCase{"FastestRate", "baudRateCombo", "921600",
                   [](const SerialSettings& s) { return s.baudRate == 921600; }},
        ChoiceCase{"FiveBits", "dataBitsCombo", "5",
                   [](const SerialSettings& s) { return s.dataBits == QSerialPort::Data5; }},
        ChoiceCase{"SixBits", "dataBitsCombo", "6",
                   [](const SerialSettings& s) { return s.dataBits == QSerialPort::Data6; }},
        ChoiceCase{
            "OneAndAHalfStopBits", "stopBitsCombo", "1.5",
            [](const SerialSettings& s) { return s.stopBits == QSerialPort::OneAndHalfStop; }},
        ChoiceCase{"EvenParity", "parityCombo", "Even",
                   [](const SerialSettings& s) { return s.parity == QSerialPort::EvenParity; }},
        ChoiceCase{"MarkParity", "parityCombo", "Mark",
                   [](const SerialSettings& s) { return s.parity == QSerialPort::MarkParity; }},
        ChoiceCase{"SpaceParity", "parityCombo", "Space",
                   [](const SerialSettings& s) { return s.parity == QSerialPort::SpaceParity; }},
        ChoiceCase{
            "NoFlowControl", "flowControlCombo", "None",
            [](const SerialSettings& s) { return s.flowControl == QSerialPort::NoFlowControl; }},
        ChoiceCase{
            "XonXoff", "flowControlCombo", "Software",
            [](const SerialSettings& s) { return s.flowControl == QSerialPort::SoftwareControl; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The four ways the dialog can end; only Ok accepts it.
enum class Answer { Ok, Cancel, Escape, CloseButton };

class SetupWithOpenPort : public testing::TestWithParam<Answer> {};

// The main window's sequence: ask, on OK close and store, then open.
TEST_P(SetupWithOpenPort, OnlyOkClosesThePortAndStoresTheFields) {
    // Two pseudo-terminals: the link is open on the first, and the dialog is answered with the
    // second, so the test can tell which device ends up receiving.
    test::PtyPair first;
    test::PtyPair second;
    SerialLink link;
    SerialSettings before;
    before.device = QString::fromStdString(first.path());
    link.setSettings(before);
    link.open();

    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 400, 300);
    mainWindow.show();
    // Starts far off so that, if the answer never ran, the centring check fails with a length of
    // 2000.
    QPoint offCentre(-1000, -1000);
    answerWhenShown([&](SerialSetupDialog& dialog) {
        offCentre = dialog.frameGeometry().center() - mainWindow.frameGeometry().center();
        combo(dialog, "portCombo")->setEditText(QString::fromStdString(second.path()));
        // Flow control is not touched here; the check after OK expects HardwareControl for it.
        combo(dialog, "baudRateCombo")->setCurrentText(QStringLiteral("19200"));
        switch (GetParam()) {
        case Answer::Ok:
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            break;
        case Answer::Cancel:
            dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            break;
        case Answer::Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case Answer::CloseButton:
            dialog.close();
            break;
        }
    });
    // ask() runs the dialog modally and returns once the answer above has ended it, giving
    // settings for Ok and nothing for the other three answers.
    const std::optional<SerialSettings> chosen =
        SerialSetupDialog::ask(link.settings(), &mainWindow);
    EXPECT_LE(offCentre.manhattanLength(), 2) << "centred over the main window";
    // Whatever the answer, the port is still open when ask() returns; closing it and then storing
    // the settings is the caller's part.
    EXPECT_TRUE(link.isOpen()) << "the dialog itself never touches the port";
    if (chosen) {
        link.close();
        link.setSettings(*chosen);
    }

    // After OK the link is reopened on the second terminal, whose other end writes a frame;
    // otherwise the first terminal, still open, must deliver it.
    if (GetParam() == Answer::Ok) {
        ASSERT_TRUE(chosen.has_value());
        EXPECT_FALSE(link.isOpen());
        EXPECT_EQ(link.settings().device.toStdString(), second.path());
        EXPECT_EQ(link.settings().baudRate, 19200);
        EXPECT_EQ(link.settings().flowControl, QSerialPort::HardwareControl);
        link.open();
        second.write("YY5T500E\r\n");
    } else {
        EXPECT_FALSE(chosen.has_value());
        EXPECT_TRUE(link.isOpen());
        EXPECT_EQ(link.settings(), before);
        first.write("YY5T500E\r\n");
    }
    std::string received;
    // Reads are gathered until they equal the frame exactly, since one write may arrive in several
    // reads; the failure message shows what came.
    EXPECT_TRUE(test::waitFor([&] {
        if (link.dataAvailable()) {
            received += link.readData();
        }
        return received == "YY5T500E\r\n";
    })) << received;
}

INSTANTIATE_TEST_SUITE_P(Answers, SetupWithOpenPort,
                         testing::Values(Answer::Ok, Answer::Cancel, Answer::Escape,
                                         Answer::CloseButton),
                         [](const auto& info) {
                             // The default branch names CloseButton.
                             switch (info.param) {
                             case Answer::Ok:
                                 return "Ok";
                             case Answer::Cancel:
                                 return "Cancel";
                             case Answer::Escape:
                                 return "Escape";
                             default:
                                 return "CloseButton";
                             }
                         });

} // namespace
} // namespace kiru
