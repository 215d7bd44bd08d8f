// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "session_recovery.h"

#include "core/data_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace kiru {

namespace {

QString readingsText(std::uint64_t readings) {
    const QLocale locale;
    return readings == 1 ? QStringLiteral("1 reading")
                         : QStringLiteral("%1 readings")
                               .arg(locale.toString(static_cast<qulonglong>(readings)));
}

QString startedText(const UnsavedSession& session) {
    return QLocale().toString(session.started, QLocale::ShortFormat);
}

} // namespace

RecoveryQuestion recoveryQuestionBox() {
    return [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("KIRU"), text, QMessageBox::NoButton,
                        parent);
        box.setObjectName(QStringLiteral("recoveryBox"));
        QPushButton* save = box.addButton(QStringLiteral("Save…"), QMessageBox::AcceptRole);
        QPushButton* later = box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        QPushButton* discard =
            box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
        box.setDefaultButton(save);
        box.setEscapeButton(later);
        box.exec();
        if (box.clickedButton() == save) {
            return RecoveryChoice::Save;
        }
        if (box.clickedButton() == discard) {
            return RecoveryChoice::Discard;
        }
        return RecoveryChoice::Later;
    };
}

DiscardConfirmation discardConfirmationBox() {
    return [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("KIRU"), text, QMessageBox::NoButton,
                        parent);
        box.setObjectName(QStringLiteral("discardBox"));
        QPushButton* discard =
            box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == discard;
    };
}

QString recoveryQuestionText(std::size_t index, std::size_t total, const UnsavedSession& session) {
    const QString which = total > 1 ? QStringLiteral("Measurement %1 of %2").arg(index).arg(total)
                                    : QStringLiteral("The last measurement");
    QString text = QStringLiteral("%1 (%2, started %3) was not saved. Save it now?")
                       .arg(which, readingsText(session.summary.readings), startedText(session));
    if (session.summary.unreadableBytes > 0) {
        text +=
            QStringLiteral("\n%1 damaged bytes of its journal could not be read; the "
                           "readings around them are kept.")
                .arg(QLocale().toString(static_cast<qulonglong>(session.summary.unreadableBytes)));
    }
    return text;
}

QString discardQuestionText(const UnsavedSession& session) {
    return QStringLiteral("Discard the %1 of the measurement started %2? They cannot be brought "
                          "back.")
        .arg(readingsText(session.summary.readings), startedText(session));
}

QString sessionFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/sessions");
}

bool runWithProgress(QWidget* parent, const QString& label,
                     const std::function<void(const JournalProgress& progress)>& work) {
    struct Shared {
        std::atomic<std::uintmax_t> done{0};
        std::atomic<std::uintmax_t> total{0};
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    std::thread worker([shared, &work] {
        try {
            work([&shared = *shared](std::uintmax_t done, std::uintmax_t total) {
                shared.done = done;
                shared.total = total;
                return !shared.cancel.load();
            });
        } catch (...) {
            shared->error = std::current_exception();
        }
        shared->finished = true;
    });

    QProgressDialog dialog(label, QStringLiteral("Cancel"), 0, 1000, parent);
    dialog.setObjectName(QStringLiteral("journalProgress"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (shared->finished) {
            loop.quit();
            return;
        }
        const std::uintmax_t total = shared->total;
        dialog.setValue(total > 0 ? static_cast<int>(shared->done * 1000 / total) : 0);
        if (dialog.wasCanceled()) {
            shared->cancel = true;
        }
    });
    poll.start();
    if (!shared->finished) {
        loop.exec();
    }
    worker.join();
    dialog.reset();
    if (shared->error) {
        try {
            std::rethrow_exception(shared->error);
        } catch (const JournalReadCancelled&) {
            return false;
        }
    }
    return !shared->cancel;
}

std::vector<UnsavedSession> findUnsavedSessions(const QString& folder, QWidget* parent) {
    return listUnsavedSessions(folder, [parent](const QString& label, const JournalWork& work) {
        return runWithProgress(parent, label, work);
    });
}

bool saveUnsavedSession(const UnsavedSession& session, QWidget* parent,
                        const SaveFileNameProvider& askFileName) {
    const std::optional<QString> path = askFileName.ask(parent);
    if (!path) {
        return false;
    }
    const std::string output = path->toStdString();
    SessionSave save;
    try {
        save = saveSessionAsDataFile(
            session, output,
            [parent](const QString& label, const JournalWork& work) {
                return runWithProgress(parent, label, work);
            },
            [&] {
                if (askFileName.saved) {
                    askFileName.saved(*path);
                }
            });
    } catch (const DataFileError& error) {
        QMessageBox::critical(parent, QStringLiteral("KIRU"),
                              QString::fromStdString(describeFailedSave(output, error)) +
                                  QStringLiteral("\nThe measurement is kept for the next start."));
        return false;
    }
    switch (save.outcome) {
    case SessionSave::Outcome::Busy:
        QMessageBox::warning(parent, QStringLiteral("KIRU"),
                             QStringLiteral("Another station is using this measurement now."));
        return false;
    case SessionSave::Outcome::Cancelled:
        return false;
    case SessionSave::Outcome::Saved:
        break;
    }
    if (!save.markerProblem.isEmpty()) {
        QMessageBox::warning(parent, QStringLiteral("KIRU"), save.markerProblem);
    }
    return true;
}

bool discardUnsavedSession(const UnsavedSession& session, QWidget* parent,
                           const DiscardConfirmation& confirm) {
    return confirm(parent, discardQuestionText(session)) && removeUnsavedSession(session);
}

void offerUnsavedSessions(const QString& folder, QWidget* parent, const RecoveryQuestion& ask,
                          const SaveFileNameProvider& askFileName,
                          const DiscardConfirmation& confirmDiscard) {
    const std::vector<UnsavedSession> sessions = findUnsavedSessions(folder, parent);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const UnsavedSession& session = sessions[i];
        switch (ask(parent, recoveryQuestionText(i + 1, sessions.size(), session))) {
        case RecoveryChoice::Save:
            saveUnsavedSession(session, parent, askFileName);
            break;
        case RecoveryChoice::Discard:
            discardUnsavedSession(session, parent, confirmDiscard);
            break;
        case RecoveryChoice::Later:
            break;
        }
    }
    pruneSessions(folder);
}

} // namespace kiru
