// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The station's own save dialog, worked through its widgets as a user does: keys typed into
// "Look in" and the name field, clicks in the list, the places and the buttons.
#include "tests/support/wait.h"
#include "tests/support/window_driver.h"
#include "ui/file_dialog/save_file_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

namespace kiru {
namespace {

// $HOME pointed at a folder of the test's own while it lives ("~" and the Home place).
class HomeFolder {
public:
    explicit HomeFolder(const QString& path) : m_saved(qgetenv("HOME")) {
        qputenv("HOME", QFile::encodeName(path));
    }
    ~HomeFolder() { qputenv("HOME", m_saved); }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    QByteArray m_saved;
};

// A folder tree of the test's own, which is also the home folder:
//   A/               where the data file is proposed
//   B/kiru_data.csv  a file of that name holding other data
//   B/other.csv
//   B/inner/
class SaveFileWindowTest : public ::testing::Test {
public:
    SaveFileWindowTest() : m_home(m_root.path()) {
        for (const char* folder : {"A", "B/inner"})
            QDir(m_root.path()).mkpath(QString::fromLatin1(folder));
        writeFile("B/kiru_data.csv", "other data\r\n");
        writeFile("B/other.csv", "more data\r\n");
    }

    // A path in the tree.
    QString path(const QString& relative) const {
        return QDir::cleanPath(QDir(m_root.path()).filePath(relative));
    }
    void writeFile(const char* relative, const QByteArray& bytes) const {
        QFile file(path(QString::fromLatin1(relative)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Opens the dialog as a save would, proposing `proposed` (relative to the tree).
    std::unique_ptr<SaveFileWindow> open(const QString& proposed,
                                         SaveFileKind kind = SaveFileKind::dataFile()) const {
        auto window = std::make_unique<SaveFileWindow>(path(proposed), std::move(kind));
        window->show();
        window->activateWindow();
        EXPECT_TRUE(test::waitFor([&] { return window->isActiveWindow(); }));
        return window;
    }

private:
    QTemporaryDir m_root;
    HomeFolder m_home;
};

// The offscreen platform activates a completion popup as a window of its own and, once it
// closes, can leave the program's idea of the active window empty while the platform's focus
// stays with the dialog, so that asking for the dialog changes nothing. A window manager keeps
// the dialog active; so does this, telling the program directly.
void keepActive(QWidget* widget) {
    QWidget* window = widget->window();
    if (QApplication::activePopupWidget() == nullptr && !window->isActiveWindow()) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(window);
        QT_WARNING_POP
        EXPECT_TRUE(window->isActiveWindow());
    }
}

template <class T> T* part(const SaveFileWindow& window, const char* name) {
    return test::child<T>(window, name);
}

QTreeView* list(const SaveFileWindow& window) {
    return part<QTreeView>(window, "treeView");
}

QFileSystemModel* model(const SaveFileWindow& window) {
    return qobject_cast<QFileSystemModel*>(list(window)->model());
}

// The list's row of `path` once it is listed and laid out.
QModelIndex listed(const SaveFileWindow& window, const QString& path) {
    QModelIndex index;
    test::waitFor([&] {
        index = model(window)->index(path);
        return index.isValid() && index.parent() == list(window)->rootIndex() &&
               !list(window)->visualRect(index).isEmpty();
    });
    return index;
}

void click(const SaveFileWindow& window, const QString& path) {
    keepActive(list(window));
    const QModelIndex index = listed(window, path);
    ASSERT_TRUE(index.isValid()) << path.toStdString() << " is not listed";
    QTest::mouseClick(list(window)->viewport(), Qt::LeftButton, {},
                      list(window)->visualRect(index).center());
}

void doubleClick(const SaveFileWindow& window, const QString& path) {
    const QModelIndex index = listed(window, path);
    ASSERT_TRUE(index.isValid()) << path.toStdString() << " is not listed";
    // A double click's first press and release, then the double click.
    const QPoint centre = list(window)->visualRect(index).center();
    QTest::mouseClick(list(window)->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list(window)->viewport(), Qt::LeftButton, {}, centre);
}

// A key as the window system delivers it: to the completion popup while one is open (it has
// the keyboard then), else to `widget`.
void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    keepActive(widget);
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick(popup != nullptr ? popup : widget, key, modifiers);
    QCoreApplication::processEvents(); // what follows a key before the next one
}

// Selects what the field holds and types `text` over it (a click into the field first closes
// a completion popup that is open).
void typeInto(QLineEdit* field, const QString& text) {
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    keepActive(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QCoreApplication::processEvents();
}

// Enter in `widget`, which has the focus as it would for the user (the key goes to a
// completion popup while one is open).
void pressEnter(QWidget* widget) {
    keepActive(widget);
    widget->setFocus();
    pressKey(widget, Qt::Key_Return);
}

void clickSave(const SaveFileWindow& window) {
    QTest::mouseClick(part<QDialogButtonBox>(window, "buttonBox")->button(QDialogButtonBox::Save),
                      Qt::LeftButton);
}

QString message(const SaveFileWindow& window) {
    const auto* label = part<QLabel>(window, "messageLabel");
    return label->isVisible() ? label->text() : QString();
}

bool accepted(const SaveFileWindow& window) {
    return !window.isVisible() && window.result() == QDialog::Accepted;
}

QLineEdit* nameField(const SaveFileWindow& window) {
    return part<QLineEdit>(window, "fileNameEdit");
}

QLineEdit* lookIn(const SaveFileWindow& window) {
    return part<QLineEdit>(window, "folderEdit");
}

void choosePlace(const SaveFileWindow& window, const QString& name) {
    auto* places = part<QListWidget>(window, "placesList");
    const QList<QListWidgetItem*> found = places->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    places->setFocus();
    places->setCurrentItem(found.front()); // as the arrow keys leave it
    pressEnter(places);
}

QAbstractItemView* completions(QLineEdit* field) {
    return field->completer()->popup();
}

// Back or Forward by its shortcut (which clicks the button a moment later, as the button shows
// being pressed), once the listed folder is `from`.
void goThroughHistory(SaveFileWindow& window, Qt::Key arrow) {
    const QString before = window.folder();
    QTest::keyClick(&window, arrow, Qt::AltModifier);
    test::waitFor([&] { return window.folder() != before; });
}

struct FolderChange {
    const char* how;
    const char* start; // the folder of the proposed kiru_data.csv
    std::function<void(SaveFileWindow&, const SaveFileWindowTest&)> act;
};

class FolderChanges : public SaveFileWindowTest,
                      public ::testing::WithParamInterface<FolderChange> {};

// Every way to reach folder B leaves the dialog open, and the proposed "kiru_data.csv" does
// not replace B's file of that name, since the user never picked that file; picking it by
// name then does.
TEST_P(FolderChanges, OpenTheFolderAndNeverReplaceAFileNotPicked) {
    SaveFileDialog().remember(path(QStringLiteral("B/earlier.csv"))); // "Last used" is B
    const FolderChange& change = GetParam();
    auto window = open(QString::fromLatin1(change.start) + QStringLiteral("/kiru_data.csv"));

    change.act(*window, *this);
    // (a button's shortcut clicks it a moment later, as the button shows being pressed)
    EXPECT_TRUE(test::waitFor([&] { return window->folder() == path(QStringLiteral("B")); }))
        << window->folder().toStdString();
    EXPECT_TRUE(window->isVisible()) << "the dialog ended";
    EXPECT_NE(window->result(), QDialog::Accepted);
    EXPECT_EQ(nameField(*window)->text(), QStringLiteral("kiru_data.csv"));

    clickSave(*window);
    EXPECT_TRUE(window->isVisible()) << "replaced a file the user did not pick";
    EXPECT_TRUE(message(*window).contains(QStringLiteral("already exists")))
        << message(*window).toStdString();

    click(*window, path(QStringLiteral("B/kiru_data.csv")));
    clickSave(*window);
    EXPECT_TRUE(accepted(*window));
    EXPECT_EQ(window->selectedFiles(), QStringList{path(QStringLiteral("B/kiru_data.csv"))});
}

INSTANTIATE_TEST_SUITE_P(
    SaveFileWindow, FolderChanges,
    ::testing::Values(FolderChange{"EnterInLookIn", "A",
                                   [](SaveFileWindow& w, const SaveFileWindowTest& t) {
                                       typeInto(lookIn(w), t.path(QStringLiteral("B")));
                                       pressEnter(lookIn(w));
                                   }},
                      FolderChange{"TildeInLookIn", "A",
                                   [](SaveFileWindow& w, const SaveFileWindowTest&) {
                                       typeInto(lookIn(w), QStringLiteral("~/B"));
                                       pressEnter(lookIn(w));
                                   }},
                      FolderChange{"FolderNameInTheNameField", "A",
                                   [](SaveFileWindow& w, const SaveFileWindowTest&) {
                                       typeInto(nameField(w), QStringLiteral("../B"));
                                       pressEnter(nameField(w));
                                   }},
                      FolderChange{"TildeFolderInTheNameField", "A",
                                   [](SaveFileWindow& w, const SaveFileWindowTest&) {
                                       typeInto(nameField(w), QStringLiteral("~/B/"));
                                       pressEnter(nameField(w));
                                   }},
                      FolderChange{"DoubleClickOnTheFolder", ".",
                                   [](SaveFileWindow& w, const SaveFileWindowTest& t) {
                                       doubleClick(w, t.path(QStringLiteral("B")));
                                   }},
                      FolderChange{"EnterOnTheFolderInTheList", ".",
                                   [](SaveFileWindow& w, const SaveFileWindowTest& t) {
                                       click(w, t.path(QStringLiteral("B")));
                                       pressEnter(list(w));
                                   }},
                      FolderChange{"UpButton", "B/inner",
                                   [](SaveFileWindow& w, const SaveFileWindowTest&) {
                                       QTest::mouseClick(part<QToolButton>(w, "upButton"),
                                                         Qt::LeftButton);
                                   }},
                      FolderChange{"BackspaceInTheList", "B/inner",
                                   [](SaveFileWindow& w, const SaveFileWindowTest&) {
                                       list(w)->setFocus();
                                       QTest::keyClick(list(w), Qt::Key_Backspace);
                                   }},
                      FolderChange{"AltUp", "B/inner",
                                   [](SaveFileWindow& w, const SaveFileWindowTest&) {
                                       QTest::keyClick(&w, Qt::Key_Up, Qt::AltModifier);
                                   }},
                      FolderChange{"AltLeftBack", "A",
                                   [](SaveFileWindow& w, const SaveFileWindowTest&) {
                                       typeInto(lookIn(w), QStringLiteral("~/B"));
                                       pressEnter(lookIn(w));
                                       typeInto(lookIn(w), QStringLiteral("inner"));
                                       pressEnter(lookIn(w));
                                       goThroughHistory(w, Qt::Key_Left);
                                   }},
                      FolderChange{"ForwardButton", "A",
                                   [](SaveFileWindow& w, const SaveFileWindowTest&) {
                                       typeInto(lookIn(w), QStringLiteral("~/B"));
                                       pressEnter(lookIn(w));
                                       QTest::mouseClick(part<QToolButton>(w, "backButton"),
                                                         Qt::LeftButton);
                                       QTest::mouseClick(part<QToolButton>(w, "forwardButton"),
                                                         Qt::LeftButton);
                                   }},
                      FolderChange{"EnterOnLastUsedPlace", "A",
                                   [](SaveFileWindow& w, const SaveFileWindowTest&) {
                                       choosePlace(w, QStringLiteral("Last used"));
                                   }}),
    [](const ::testing::TestParamInfo<FolderChange>& info) { return std::string(info.param.how); });

// A file chosen by name is replaced without a question: the proposal in its own folder (the
// file saved to last time, saved to again), a name typed, a file clicked or double-clicked.
TEST_F(SaveFileWindowTest, ReplacesAFileChosenByNameWithoutAQuestion) {
    struct Case {
        const char* how;
        const char* start;
        std::function<void(SaveFileWindow&)> pick;
        const char* saved;
    };
    const Case cases[] = {
        {"the proposal in its own folder", "B", [](SaveFileWindow& w) { pressEnter(nameField(w)); },
         "B/kiru_data.csv"},
        {"typed after a folder change", "A",
         [](SaveFileWindow& w) {
             typeInto(nameField(w), QStringLiteral("kiru_data.csv"));
             pressEnter(nameField(w));
         },
         "B/kiru_data.csv"},
        {"clicked, then Save", "A",
         [this](SaveFileWindow& w) {
             click(w, path(QStringLiteral("B/other.csv")));
             EXPECT_EQ(nameField(w)->text(), QStringLiteral("other.csv"));
             clickSave(w);
         },
         "B/other.csv"},
        {"clicked, then Enter in the list", "A",
         [this](SaveFileWindow& w) {
             click(w, path(QStringLiteral("B/other.csv")));
             pressEnter(list(w));
         },
         "B/other.csv"},
        {"double-clicked", "A",
         [this](SaveFileWindow& w) { doubleClick(w, path(QStringLiteral("B/other.csv"))); },
         "B/other.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto window = open(QString::fromLatin1(c.start) + QStringLiteral("/kiru_data.csv"));
        if (window->folder() != path(QStringLiteral("B"))) {
            typeInto(lookIn(*window), path(QStringLiteral("B")));
            pressEnter(lookIn(*window));
        }
        c.pick(*window);
        EXPECT_TRUE(accepted(*window)) << message(*window).toStdString();
        EXPECT_EQ(window->selectedFiles(), QStringList{path(QString::fromLatin1(c.saved))});
    }
}

// What typing into either field does: `~` is the home folder (the tree's root here), a path
// with a folder part goes there, and a folder that does not exist gets a message.
TEST_F(SaveFileWindowTest, TypedPathsInTheNameAndLookInFields) {
    enum Field { Name, LookIn };
    struct Case {
        Field field;
        const char* typed;
        const char* saved;   // the file the dialog ends with, or nothing
        const char* folder;  // else the folder listed afterwards
        const char* message; // and a part of the message shown, or nothing
    };
    const Case cases[] = {
        {Name, "run", "A/run.csv", nullptr, nullptr},
        {Name, "run.txt", "A/run.txt", nullptr, nullptr},
        {Name, "~/B/run", "B/run.csv", nullptr, nullptr},
        {Name, "../B/inner/run.csv", "B/inner/run.csv", nullptr, nullptr},
        {Name, "~", nullptr, ".", nullptr},
        {Name, "nosuch/run.csv", nullptr, "A", "There is no folder"},
        {Name, "nosuch/", nullptr, "A", "There is no folder"},
        {Name, "~/B/other.csv/run.csv", nullptr, "A", "is a file, not a folder"},
        {LookIn, "~", nullptr, ".", nullptr},
        {LookIn, "../B/inner", nullptr, "B/inner", nullptr},
        {LookIn, "nosuch", nullptr, "A", "There is no folder"},
        {LookIn, "~/B/other.csv", nullptr, "A", "is a file, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field == Name ? "name " : "look in ") + c.typed);
        auto window = open(QStringLiteral("A/kiru_data.csv"));
        QLineEdit* field = c.field == Name ? nameField(*window) : lookIn(*window);
        typeInto(field, QString::fromLatin1(c.typed));
        pressEnter(field);
        if (c.saved) {
            EXPECT_TRUE(accepted(*window)) << message(*window).toStdString();
            EXPECT_EQ(window->selectedFiles(), QStringList{path(QString::fromLatin1(c.saved))});
            continue;
        }
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->folder(), path(QString::fromLatin1(c.folder)));
        if (c.message)
            EXPECT_TRUE(message(*window).contains(QString::fromUtf8(c.message)))
                << message(*window).toStdString();
        else
            EXPECT_EQ(message(*window), QString());
    }
}

// Enter saves from the name field; from the parts that show or change the folder it never
// does, not even where the proposal is the file saved to last (B/kiru_data.csv) and the list
// has the keyboard's cursor on an entry without a selection.
TEST_F(SaveFileWindowTest, EnterSavesOnlyFromTheNameField) {
    const std::pair<const char*, std::function<QWidget*(SaveFileWindow&)>> parts[] = {
        {"Look in", [](SaveFileWindow& w) { return lookIn(w); }},
        {"list", [](SaveFileWindow& w) { return list(w); }},
        {"places", [](SaveFileWindow& w) { return part<QListWidget>(w, "placesList"); }},
        {"Up", [](SaveFileWindow& w) { return part<QToolButton>(w, "upButton"); }},
        {"New Folder", [](SaveFileWindow& w) { return part<QToolButton>(w, "newFolderButton"); }},
    };
    for (const auto& [name, find] : parts) {
        SCOPED_TRACE(name);
        auto window = open(QStringLiteral("B/kiru_data.csv"));
        listed(*window, path(QStringLiteral("B/other.csv")));
        QWidget* widget = find(*window);
        widget->setFocus();
        pressEnter(widget);
        EXPECT_TRUE(window->isVisible());
        EXPECT_NE(window->result(), QDialog::Accepted);
    }
    auto window = open(QStringLiteral("B/kiru_data.csv"));
    pressEnter(nameField(*window));
    EXPECT_TRUE(accepted(*window));
    EXPECT_EQ(window->selectedFiles(), QStringList{path(QStringLiteral("B/kiru_data.csv"))});
}

TEST_F(SaveFileWindowTest, SaveNeedsAName) {
    auto window = open(QStringLiteral("A/kiru_data.csv"));
    QPushButton* save =
        part<QDialogButtonBox>(*window, "buttonBox")->button(QDialogButtonBox::Save);
    EXPECT_TRUE(save->isEnabled());
    typeInto(nameField(*window), QString());
    QTest::keyClick(nameField(*window), Qt::Key_Delete);
    EXPECT_FALSE(save->isEnabled());
    pressEnter(nameField(*window));
    EXPECT_TRUE(window->isVisible());
}

// The places: home, desktop and documents where they exist, the folder saved to last, the
// file system's root; a click opens one.
TEST_F(SaveFileWindowTest, PlacesOpenTheirFolders) {
    QDir(path(QStringLiteral("."))).mkpath(QStringLiteral("Desktop"));
    QDir(path(QStringLiteral("."))).mkpath(QStringLiteral("Documents"));
    SaveFileDialog().remember(path(QStringLiteral("B/inner/chart.png")));
    auto window = open(QStringLiteral("A/kiru_data.csv"));
    auto* places = part<QListWidget>(*window, "placesList");
    const std::pair<const char*, QString> expected[] = {
        {"Home", path(QStringLiteral("."))},
        {"Desktop", path(QStringLiteral("Desktop"))},
        {"Documents", path(QStringLiteral("Documents"))},
        {"Last used", path(QStringLiteral("B/inner"))},
        {"File system", QDir::rootPath()},
    };
    ASSERT_EQ(places->count(), static_cast<int>(std::size(expected)));
    for (const auto& [name, folder] : expected) {
        SCOPED_TRACE(name);
        const QList<QListWidgetItem*> found =
            places->findItems(QString::fromLatin1(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(places->viewport(), Qt::LeftButton, {},
                          places->visualItemRect(found.front()).center());
        EXPECT_EQ(window->folder(), folder);
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(nameField(*window)->text(), QStringLiteral("kiru_data.csv"));
}

// New Folder asks for the name in the dialog; Enter creates the folder and opens it (and
// saves nothing), a name in use gets a message, Escape leaves the dialog open.
TEST_F(SaveFileWindowTest, NewFolderIsNamedThenCreatedAndOpened) {
    auto window = open(QStringLiteral("./kiru_data.csv"));
    auto* newFolder = part<QToolButton>(*window, "newFolderButton");
    auto* name = part<QLineEdit>(*window, "newFolderEdit");

    QTest::mouseClick(newFolder, Qt::LeftButton);
    ASSERT_TRUE(name->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("New Folder"));
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(name->isVisible());

    QTest::mouseClick(newFolder, Qt::LeftButton);
    typeInto(name, QStringLiteral("B"));
    pressEnter(name);
    EXPECT_TRUE(message(*window).contains(QStringLiteral("already exists")))
        << message(*window).toStdString();
    EXPECT_EQ(window->folder(), path(QStringLiteral(".")));

    typeInto(name, QStringLiteral("run 7"));
    pressEnter(name);
    EXPECT_TRUE(window->isVisible()) << "creating the folder saved the file";
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("run 7"))).isDir());
    EXPECT_EQ(window->folder(), path(QStringLiteral("run 7")));
    EXPECT_FALSE(name->isVisible());
    pressEnter(nameField(*window));
    EXPECT_TRUE(accepted(*window));
    EXPECT_EQ(window->selectedFiles(), QStringList{path(QStringLiteral("run 7/kiru_data.csv"))});
}

SaveFileKind pictureKind(QStringList options = {}) {
    return {QStringLiteral("Save the chart as an image"),
            {{QStringLiteral("png"), QStringLiteral("PNG image")},
             {QStringLiteral("svg"), QStringLiteral("SVG image")}},
            QStringLiteral("chart.png"),
            std::move(options)};
}

// The names listed, once the list holds `count` of them.
QSet<QString> listedNames(const SaveFileWindow& window, int count) {
    QSet<QString> names;
    test::waitFor([&] {
        names.clear();
        const QModelIndex root = list(window)->rootIndex();
        for (int row = 0; row < model(window)->rowCount(root); ++row)
            names << model(window)->index(row, 0, root).data().toString();
        return names.size() == count;
    });
    return names;
}

// A type with a name shows its own files (any case of the suffix) and every folder; the
// data file, offered with no filter, shows every file.
TEST_F(SaveFileWindowTest, TheTypeFiltersTheList) {
    QDir(path(QStringLiteral("."))).mkpath(QStringLiteral("C/sub"));
    for (const char* name : {"C/a.png", "C/b.svg", "C/c.PNG", "C/d.txt"})
        writeFile(name, "x");
    using Names = QSet<QString>;

    auto picture = open(QStringLiteral("C/chart.png"), pictureKind());
    EXPECT_EQ(listedNames(*picture, 3), (Names{"a.png", "c.PNG", "sub"}));
    auto* type = part<QComboBox>(*picture, "typeCombo");
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down); // the next type: SVG
    EXPECT_EQ(nameField(*picture)->text(), QStringLiteral("chart.svg"));
    EXPECT_EQ(listedNames(*picture, 2), (Names{"b.svg", "sub"}));

    auto data = open(QStringLiteral("C/kiru_data.csv"));
    EXPECT_EQ(listedNames(*data, 5), (Names{"a.png", "b.svg", "c.PNG", "d.txt", "sub"}));
}

// The folder is listed by a thread of the model's own, which asks the dialog's icon provider
// about every entry: a dialog closed in the middle of a listing must end that thread before
// the provider goes (a sanitizer build reports the use after free otherwise).
TEST_F(SaveFileWindowTest, ClosingWhileAFolderIsListedIsSafe) {
    QDir(path(QStringLiteral("."))).mkpath(QStringLiteral("Many"));
    for (int i = 0; i < 3000; ++i)
        writeFile(qPrintable(QStringLiteral("Many/reading_%1.csv").arg(i)), "x");
    for (int round = 0; round < 10; ++round) {
        auto window = std::make_unique<SaveFileWindow>(path(QStringLiteral("Many/kiru_data.csv")),
                                                       SaveFileKind::dataFile());
        window->show();
        QCoreApplication::processEvents();
        window.reset();
    }
    auto window = open(QStringLiteral("Many/kiru_data.csv"));
    EXPECT_TRUE(listed(*window, path(QStringLiteral("Many/reading_2999.csv"))).isValid());
}

// A name the type changed is the dialog's, not the user's: it does not replace a file of
// that name without being picked.
TEST_F(SaveFileWindowTest, ANameChangedByTheTypeIsNotPicked) {
    writeFile("B/chart.svg", "<svg/>");
    auto window = open(QStringLiteral("B/chart.png"), pictureKind());
    auto* type = part<QComboBox>(*window, "typeCombo");
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);
    pressEnter(type);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(message(*window).contains(QStringLiteral("already exists")));
    typeInto(nameField(*window), QStringLiteral("chart.svg"));
    pressEnter(nameField(*window));
    EXPECT_TRUE(accepted(*window));
    EXPECT_EQ(window->selectedFiles(), QStringList{path(QStringLiteral("B/chart.svg"))});
}

// The date column is as wide as the dates in it, and the columns fit the dialog.
TEST_F(SaveFileWindowTest, TheDateColumnFits) {
    auto window = open(QStringLiteral("B/kiru_data.csv"));
    // The hint the view itself gives for the column: the widest of the dates shown.
    QAbstractItemView* view = list(*window);
    QHeaderView* header = list(*window)->header();
    ASSERT_TRUE(listed(*window, path(QStringLiteral("B/other.csv"))).isValid());
    constexpr int date = 3;
    ASSERT_TRUE(test::waitFor([&] { return view->sizeHintForColumn(date) > 0; }));
    EXPECT_TRUE(test::waitFor([&] {
        return header->sectionSize(date) >= view->sizeHintForColumn(date);
    })) << header->sectionSize(date)
        << " < " << view->sizeHintForColumn(date);
    EXPECT_LE(header->sectionViewportPosition(date) + header->sectionSize(date),
              view->viewport()->width());
}

// The option check boxes: unchecked at first, the choice of the last accepted ask kept and
// shown again, a cancelled ask changing nothing.
TEST(SaveFileDialogOptions, KeepTheChoiceOfTheLastAcceptedAsk) {
    QTemporaryDir folder;
    SaveFileDialog dialog(pictureKind({QStringLiteral("Include statistics and readout")}));
    struct Ask {
        bool shownChecked; // how the box shows when the dialog opens
        bool click;        // the user clicks it
        bool save;         // Save, else Cancel
        bool checkedAfter; // optionChecked(0) afterwards
    };
    const Ask asks[] = {
        {false, true, true, true},
        {true, true, false, true},
        {true, false, true, true},
        {true, true, true, false},
    };
    EXPECT_FALSE(dialog.optionChecked(0));
    int step = 0;
    for (const Ask& ask : asks) {
        SCOPED_TRACE(step++);
        std::optional<bool> shown;
        test::answerModal([&](QWidget* modal) {
            auto* window = qobject_cast<SaveFileWindow*>(modal);
            if (window == nullptr)
                return false;
            auto* box = window->findChild<QCheckBox*>(QStringLiteral("option0"));
            if (box == nullptr || !box->isVisible())
                return false;
            shown = box->isChecked();
            if (ask.click)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            if (!ask.save) {
                window->reject();
                return true;
            }
            typeInto(window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")),
                     QDir(folder.path()).filePath(QStringLiteral("chart.png")));
            pressEnter(window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")));
            return true;
        });
        const std::optional<QString> chosen = dialog.ask(nullptr);
        EXPECT_EQ(chosen.has_value(), ask.save);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, ask.shownChecked);
        EXPECT_EQ(dialog.optionChecked(0), ask.checkedAfter);
    }
    EXPECT_FALSE(dialog.optionChecked(1));
    EXPECT_FALSE(dialog.optionChecked(-1));
}

TEST_F(SaveFileWindowTest, TheDataFileHasNoOptionsAndNoType) {
    auto window = open(QStringLiteral("A/kiru_data.csv"));
    EXPECT_FALSE(part<QWidget>(*window, "optionsBox")->isVisible());
    EXPECT_FALSE(part<QComboBox>(*window, "typeCombo")->isVisible());
    EXPECT_TRUE(window->findChildren<QCheckBox*>().isEmpty());
}

// Both fields complete names: Tab takes the one match (a folder with "/" to go on inside), or
// as much as the matches agree on, or the entry highlighted in the popup; Enter in the popup
// takes the highlighted entry and nothing more. Neither saves nor changes the folder; Enter
// afterwards in the field does what it always does. A name taken from the completions counts
// as typed: it replaces that file.
TEST_F(SaveFileWindowTest, FieldsCompleteNamesAndTheCompletionsNeverSave) {
    writeFile("B/run1.csv", "1");
    writeFile("B/run2.csv", "2");
    enum Field { Name, LookIn };
    enum Keys { Tab, DownEnter, DownTab };
    struct Case {
        Field field;
        const char* start; // the folder listed, where kiru_data.csv is proposed
        const char* typed;
        Keys keys;
        const char* completed; // the field afterwards
        // Enter pressed afterwards: saves this file, else lists this folder, else (both
        // empty) closes the popup and leaves all as it was.
        const char* saved;
        const char* folder;
    };
    const Case cases[] = {
        {Name, "B", "oth", Tab, "other.csv", "B/other.csv", nullptr},
        {Name, "B", "oth", DownEnter, "other.csv", "B/other.csv", nullptr},
        {Name, "B", "in", Tab, "inner/", nullptr, "B/inner"},
        {Name, "B", "in", DownEnter, "inner", nullptr, "B/inner"},
        {Name, "B", "in", DownTab, "inner/", nullptr, "B/inner"},
        {Name, "B", "r", Tab, "run", nullptr, nullptr}, // run1.csv, run2.csv: popup still open
        {Name, "A", "~/B/ot", Tab, "~/B/other.csv", "B/other.csv", nullptr},
        {Name, "A", "../B/ot", DownEnter, "../B/other.csv", "B/other.csv", nullptr},
        {Name, "B", "kiru", Tab, "kiru_data.csv", "B/kiru_data.csv", nullptr},
        {LookIn, "A", "~/B/in", Tab, "~/B/inner/", nullptr, "B/inner"},
        {LookIn, "A", "~/B/in", DownEnter, "~/B/inner", nullptr, "B/inner"},
        {LookIn, "A", "../", DownTab, "../A/", nullptr, "A"},
    };
    // kiru_data.csv is proposed in A, so B's file of that name is not picked until typed.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field == Name ? "name " : "look in ") + c.typed +
                     (c.keys == Tab         ? " Tab"
                      : c.keys == DownEnter ? " Down Enter"
                                            : " Down Tab"));
        auto window = open(QStringLiteral("A/kiru_data.csv"));
        if (QString::fromLatin1(c.start) != QLatin1String("A")) {
            typeInto(lookIn(*window), path(QString::fromLatin1(c.start)));
            pressEnter(lookIn(*window));
        }
        QLineEdit* field = c.field == Name ? nameField(*window) : lookIn(*window);
        typeInto(field, QString::fromLatin1(c.typed));
        ASSERT_TRUE(test::waitFor([&] { return completions(field)->isVisible(); }))
            << "no completions offered";
        if (c.keys != Tab)
            pressKey(field, Qt::Key_Down);
        pressKey(field, c.keys == DownEnter ? Qt::Key_Return : Qt::Key_Tab);

        EXPECT_EQ(field->text(), QString::fromLatin1(c.completed));
        EXPECT_TRUE(window->isVisible()) << "a completion saved";
        EXPECT_NE(window->result(), QDialog::Accepted);
        EXPECT_EQ(window->folder(), path(QString::fromLatin1(c.start)));
        EXPECT_EQ(window->focusWidget(), field)
            << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : "none");

        pressKey(field, Qt::Key_Return);
        if (c.saved) {
            EXPECT_TRUE(accepted(*window)) << message(*window).toStdString();
            EXPECT_EQ(window->selectedFiles(), QStringList{path(QString::fromLatin1(c.saved))});
            continue;
        }
        EXPECT_TRUE(window->isVisible());
        EXPECT_NE(window->result(), QDialog::Accepted);
        EXPECT_EQ(window->folder(), path(QString::fromLatin1(c.folder ? c.folder : c.start)));
        if (!c.folder) {
            EXPECT_EQ(field->text(), QString::fromLatin1(c.completed));
        }
    }
}

// A listing that ends after the user highlighted a completion rebuilds the completions (the
// model sorts the new entries in); the highlight stays, and Enter still only takes it. Here
// the completer's model sorts while the entry is highlighted, as it does after a listing.
TEST_F(SaveFileWindowTest, AHighlightOutlivesTheCompletionsRebuilt) {
    enum Field { Name, LookIn };
    struct Case {
        Field field;
        const char* typed;
        const char* completed;
    };
    const Case cases[] = {{Name, "in", "inner"}, {LookIn, "~/B/in", "~/B/inner"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto window = open(QStringLiteral("B/kiru_data.csv"));
        QLineEdit* field = c.field == Name ? nameField(*window) : lookIn(*window);
        typeInto(field, QString::fromLatin1(c.typed));
        QAbstractItemView* popup = completions(field);
        ASSERT_TRUE(test::waitFor([&] { return popup->isVisible(); })) << "no completions offered";
        pressKey(field, Qt::Key_Down);
        ASSERT_EQ(field->text(), QString::fromLatin1(c.completed));
        auto* listing = qobject_cast<QFileSystemModel*>(field->completer()->model());
        ASSERT_NE(listing, nullptr);
        listing->sort(0, Qt::DescendingOrder);
        listing->sort(0, Qt::AscendingOrder);
        EXPECT_TRUE(popup->currentIndex().isValid()) << "the highlight went";

        pressKey(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.completed));
        EXPECT_FALSE(popup->isVisible());
        EXPECT_TRUE(window->isVisible()) << "a completion saved";
        EXPECT_EQ(window->folder(), path(QStringLiteral("B"))) << "a completion changed folder";
    }
}

// "Look in" offers folders only; Tab with nothing to add moves on as usual.
TEST_F(SaveFileWindowTest, LookInCompletesFoldersOnly) {
    auto window = open(QStringLiteral("A/kiru_data.csv"));
    QLineEdit* field = lookIn(*window);
    typeInto(field, QStringLiteral("~/B/"));
    QAbstractItemView* popup = completions(field);
    ASSERT_TRUE(test::waitFor([&] { return popup->isVisible(); }));
    QStringList offered;
    for (int row = 0; row < popup->model()->rowCount(); ++row)
        offered << popup->model()->index(row, 0).data().toString();
    EXPECT_EQ(offered, QStringList{QStringLiteral("inner")});

    typeInto(field, QStringLiteral("~/B/ot")); // other.csv is a file
    pressKey(field, Qt::Key_Tab);
    EXPECT_EQ(field->text(), QStringLiteral("~/B/ot"));
    EXPECT_NE(window->focusWidget(), field);
    EXPECT_TRUE(window->isVisible());
}

// Back and Forward (buttons, Alt+Left, Alt+Right) go through the folders shown in this dialog,
// each disabled at its end; opening a folder after Back drops the folders ahead.
TEST_F(SaveFileWindowTest, BackAndForwardGoThroughTheFoldersShown) {
    auto window = open(QStringLiteral("A/kiru_data.csv"));
    auto* back = part<QToolButton>(*window, "backButton");
    auto* forward = part<QToolButton>(*window, "forwardButton");
    const auto at = [&](const char* folder, bool backOn, bool forwardOn) {
        EXPECT_EQ(window->folder(), path(QString::fromLatin1(folder)));
        EXPECT_EQ(back->isEnabled(), backOn) << "Back in " << folder;
        EXPECT_EQ(forward->isEnabled(), forwardOn) << "Forward in " << folder;
    };
    at("A", false, false);
    typeInto(lookIn(*window), QStringLiteral("~/B"));
    pressEnter(lookIn(*window));
    doubleClick(*window, path(QStringLiteral("B/inner")));
    QTest::mouseClick(part<QToolButton>(*window, "upButton"), Qt::LeftButton);
    at("B", true, false); // A, B, B/inner, B

    goThroughHistory(*window, Qt::Key_Left);
    at("B/inner", true, true);
    QTest::mouseClick(back, Qt::LeftButton);
    at("B", true, true);
    goThroughHistory(*window, Qt::Key_Left);
    at("A", false, true);
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier); // at the end: nothing
    QTest::mouseClick(forward, Qt::LeftButton);
    at("B", true, true);
    goThroughHistory(*window, Qt::Key_Right);
    at("B/inner", true, true);
    goThroughHistory(*window, Qt::Key_Right);
    at("B", true, false);

    QTest::mouseClick(back, Qt::LeftButton);
    QTest::mouseClick(back, Qt::LeftButton);
    at("B", true, true); // the first B
    choosePlace(*window, QStringLiteral("Home"));
    at(".", true, false);
    QTest::mouseClick(back, Qt::LeftButton);
    at("B", true, true);

    // Nothing of this saved, and the proposed name stayed.
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->result(), QDialog::Accepted);
    EXPECT_EQ(nameField(*window)->text(), QStringLiteral("kiru_data.csv"));
}

} // namespace
} // namespace kiru
