// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The recording session in process, on the built-in simulated sensor: a full store, which the
// command line cannot reach quickly (a store of a few slots instead of ten million).

#include "recorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace kiru {
namespace {

// Everything the session printed.
QString readAll(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    QByteArray text;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, qsizetype(count));
    }
    return QString::fromLocal8Bit(text);
}

TEST(RecorderSession, FullStoreSavesAndEndsWell) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordOptions options;
    options.serial.device = QStringLiteral("SIM");
    options.output = dir.filePath(QStringLiteral("out.csv"));
    options.periodMs = 5;
    options.durationMs = 60'000; // a safety net only: the store fills long before

    std::FILE* messages = std::tmpfile();
    ASSERT_NE(messages, nullptr);
    Recorder recorder(options, messages, false, 4);
    EXPECT_EQ(recorder.run(), ExitOk);
    const QString text = readAll(messages);
    std::fclose(messages);

    EXPECT_TRUE(text.contains(
        QLatin1String("The memory for readings is full (4 readings); recording stopped.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Saved 4 readings to %1.").arg(options.output)))
        << text.toStdString();
    QFile file(options.output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Start, end, header, four rows, and the empty rest after the last CR LF.
    ASSERT_EQ(lines.size(), 8) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[6].startsWith("4; "));
}

} // namespace
} // namespace kiru
