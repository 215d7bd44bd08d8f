// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The ways the error report ends the program, seen from outside as exit code and output.

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct EndCase {
    const char* name;
    const char* mode;
    QStringList expectedLines;
};

class ErrorReportEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ErrorReportEnd, EndsWithExitCodeZeroAfterTheUsualDestruction) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(KIRU_ERROR_REPORT_CHILD), {QString::fromLatin1(GetParam().mode)});
    ASSERT_TRUE(child.waitForFinished(30000)) << "the program did not end";

    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    for (const QString& line : GetParam().expectedLines) {
        EXPECT_TRUE(output.contains(line)) << "missing \"" << line.toStdString() << "\" in\n"
                                           << output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ErrorReportEnd,
    ::testing::Values(
        EndCase{"Abort", "abort", {"event loop returned 0", "window destroyed", "boxes=1"}},
        // Abort inside another modal dialog's loop unwinds that loop too.
        EndCase{"AbortInNestedLoop",
                "abort-nested",
                {"nested dialog returned", "event loop returned 0", "window destroyed", "boxes=1"}},
        // A second error while the box is open ends the program without a second box.
        EndCase{"SecondErrorWhileBoxOpen",
                "second-error",
                {"event loop returned 0", "window destroyed", "boxes=1"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
