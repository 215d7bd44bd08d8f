// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// "Unsaved measurements…": the measurements whose journals were never saved, with their
// start, readings, duration and size; each can be saved, opened in kiru-view or discarded.

#include "session_recovery.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class UnsavedSessionsDialog;
}

namespace kiru {

// Opens a journal in kiru-view. Returns why the program could not be started ("C:\\Program
// Files\\KIRU station\\kiru-view.exe is missing"), empty when it was.
using JournalViewer = std::function<QString(const QString& journal)>;

// Starts kiru-view installed beside this program (else this build tree's, else the one on the
// search path) on the journal, detached.
JournalViewer kiruViewLauncher();

// The message of a viewer that could not be started, as rich text: the reason, then the
// journal's path on a line of its own that is never broken (not even after "C:").
QString viewerFailureText(const QString& reason, const QString& journal);

class UnsavedSessionsDialog : public QDialog {
    Q_OBJECT
public:
    UnsavedSessionsDialog(QString folder, SaveFileNameProvider askFileName,
                          DiscardConfirmation confirmDiscard, JournalViewer view,
                          QWidget* parent = nullptr);
    ~UnsavedSessionsDialog() override;

    // Reads the folder again (with progress for big journals) and lists what is unsaved.
    void reload();
    const std::vector<UnsavedSession>& sessions() const { return m_sessions; }

private:
    const UnsavedSession* selected() const;
    void saveSelected();
    void openSelected();
    void discardSelected();
    void updateButtons();

    std::unique_ptr<Ui::UnsavedSessionsDialog> m_ui;
    QString m_folder;
    SaveFileNameProvider m_askFileName;
    DiscardConfirmation m_confirmDiscard;
    JournalViewer m_view;
    std::vector<UnsavedSession> m_sessions;
};

} // namespace kiru
