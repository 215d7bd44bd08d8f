// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The station as the Debian package installs it: the build installed under the prefix /usr
// (what the package is made of), the files of the kiru-station package taken as
// debian/kiru-station.install names them, or, with KIRU_STATION_DEB set, that package itself
// unpacked. From the installed /usr/bin the station starts the kiru-view beside it, not one
// of the build tree or of the PATH.
#include "tests/support/wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kiru {
namespace {

// Runs a program to its end; its output, or why it failed.
struct Finished {
    bool ok = false;
    QString output;
};

Finished run(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(300'000);
    const QString output = QString::fromLocal8Bit(process.readAll());
    return {ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            output + process.errorString()};
}

// The files of the kiru-station package under usr/bin, as its install list names them.
QStringList packagedPrograms() {
    QFile list(QStringLiteral(KIRU_SOURCE_DIR "/debian/kiru-station.install"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList programs;
    for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QStringLiteral("usr/bin/")))
            programs << line.trimmed();
    }
    return programs;
}

TEST(InstalledLayout, TheStationInUsrBinStartsTheKiruViewBesideIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString package = folder.filePath(QStringLiteral("package"));
    const QString deb = qEnvironmentVariable("KIRU_STATION_DEB");
    if (!deb.isEmpty()) {
        const Finished unpacked =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, package});
        ASSERT_TRUE(unpacked.ok) << unpacked.output.toStdString();
    } else {
        const QString installed = folder.filePath(QStringLiteral("installed"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), installed);
        const Finished install = run(QStringLiteral(KIRU_CMAKE_COMMAND),
                                     {QStringLiteral("--install"), QStringLiteral(KIRU_BUILD_DIR),
                                      QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                     environment);
        ASSERT_TRUE(install.ok) << install.output.toStdString();
        const QStringList programs = packagedPrograms();
        ASSERT_TRUE(programs.contains(QStringLiteral("usr/bin/kiru-station")))
            << programs.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/usr/bin")));
        for (const QString& program : programs) {
            ASSERT_TRUE(QFile::copy(installed + QLatin1Char('/') + program,
                                    package + QLatin1Char('/') + program))
                << program.toStdString() << " is not installed";
        }
    }
    const QString bin = package + QStringLiteral("/usr/bin");
    ASSERT_TRUE(QFileInfo(bin + QStringLiteral("/kiru-station")).isExecutable());

    // The probe beside the installed station looks for kiru-view as the station does.
    const QString probe = bin + QStringLiteral("/kiru-sibling-probe");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIRU_SIBLING_PROBE), probe));
    const Finished found = run(probe, {});
    ASSERT_TRUE(found.ok) << found.output.toStdString();
    const QStringList lines = found.output.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << found.output.toStdString();
    const QString kiruView = QDir::cleanPath(bin + QStringLiteral("/kiru-view"));
    EXPECT_EQ(lines[0], kiruView) << "found instead; belongs at " << lines[1].toStdString();
    EXPECT_EQ(lines[1], kiruView);

    // It is the real kiru-view, and it starts.
    const Finished version = run(kiruView, {QStringLiteral("--version")});
    EXPECT_TRUE(version.ok) << version.output.toStdString();
    EXPECT_TRUE(version.output.startsWith(QStringLiteral("kiru-view ")))
        << version.output.toStdString();
}

} // namespace
} // namespace kiru
