// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Received bytes reach the fields one character per byte, whatever their value.
#include "ui/main/field_display.h"

#include "tests/support/wait.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>

namespace kiru {
namespace {

TEST(FieldDisplayTest, EveryByteBecomesOneCharacterOfTheSameCode) {
    const std::string chunk("YY12\0T\x80\xff\xc3(E\r\n", 13);
    const QString text = bytesToFieldText(chunk);
    ASSERT_EQ(text.size(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(text[i].unicode(), static_cast<unsigned char>(chunk[i])) << "byte " << i;
    }
}

TEST(FieldDisplayTest, EachTextGoesToItsOwnField) {
    QLineEdit raw, distance, ms, s, min, h, time;
    FieldDisplay display({&raw, &distance, &ms, &s, &min, &h, &time});
    display.setRawChunkText("YY0123T04567E\r\n");
    display.setDistanceText("0123");
    display.setMillisecondsText("567");
    display.setSecondsText("04");
    display.setMinutesText("00");
    display.setHoursText("01");
    display.setTimeText("04567");
    EXPECT_EQ(raw.text(), QStringLiteral("YY0123T04567E\r\n"));
    EXPECT_EQ(distance.text(), QStringLiteral("0123"));
    EXPECT_EQ(ms.text(), QStringLiteral("567"));
    EXPECT_EQ(s.text(), QStringLiteral("04"));
    EXPECT_EQ(min.text(), QStringLiteral("00"));
    EXPECT_EQ(h.text(), QStringLiteral("01"));
    EXPECT_EQ(time.text(), QStringLiteral("04567"));
}

// A long chunk holds the frame that counts at its start: the narrow field shows that part.
TEST(FieldDisplayTest, RawChunkFieldShowsTheStartOfALongChunk) {
    QLineEdit raw, distance, ms, s, min, h, time;
    raw.setFixedWidth(107);
    raw.show();
    FieldDisplay display({&raw, &distance, &ms, &s, &min, &h, &time});
    std::string chunk = "YY0123T04567E\r\n";
    for (int i = 0; i < 20; ++i) {
        chunk += "YY0999T99999E\r\n";
    }
    display.setRawChunkText(chunk);
    EXPECT_EQ(raw.cursorPosition(), 0);
    EXPECT_LT(raw.inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), raw.width() / 4)
        << "the start is scrolled out of view";
}

// One tick's texts, as the acquisition writes them.
void showTick(FieldDisplay& display, int ms) {
    const std::string text = std::to_string(ms);
    display.setRawChunkText("YY123T" + text + "E\r\n");
    display.setDistanceText("123");
    display.setMillisecondsText(text);
    display.setSecondsText("00");
    display.setMinutesText("00");
    display.setHoursText("00");
    display.setTimeText(text);
}

// Ticks faster than the screen: the fields are written at most once per display frame (plus
// the first), and the newest texts are on screen once the frame is over.
TEST(FieldDisplayTest, FastTicksAreShownAtTheDisplaysRate) {
    QLineEdit raw, distance, ms, s, min, h, time;
    FieldDisplay display({&raw, &distance, &ms, &s, &min, &h, &time});
    QSignalSpy writes(&time, &QLineEdit::textChanged);
    QElapsedTimer clock;
    clock.start();
    constexpr int ticks = 2000;
    for (int i = 1; i <= ticks; ++i) {
        showTick(display, 110 + i);
        if (i % 100 == 0) {
            QCoreApplication::processEvents(); // the frame timer gets its turn
        }
    }
    const qint64 elapsedMs = clock.elapsed();
    const QString last = QString::number(110 + ticks);
    EXPECT_TRUE(test::waitFor([&] { return time.text() == last && ms.text() == last; }))
        << time.text().toStdString();
    EXPECT_EQ(raw.text(), QStringLiteral("YY123T%1E\r\n").arg(last));
    EXPECT_LE(writes.count(), 2 + elapsedMs / FieldDisplay::frameIntervalMs + 1)
        << ticks << " ticks in " << elapsedMs << " ms";
}

// Clear GRAPH shows "0" in the distance field: a reading still waiting for its frame is
// written first, so it cannot come back over the "0".
TEST(FieldDisplayTest, AFlushLeavesNothingToOverwriteALaterText) {
    QLineEdit raw, distance, ms, s, min, h, time;
    FieldDisplay display({&raw, &distance, &ms, &s, &min, &h, &time});
    showTick(display, 500);
    showTick(display, 501);
    display.flush();
    EXPECT_EQ(time.text(), QStringLiteral("501"));
    EXPECT_FALSE(display.textsWaiting());
}

} // namespace
} // namespace kiru
