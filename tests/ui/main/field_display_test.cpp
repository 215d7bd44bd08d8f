// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Received bytes reach the fields one character per byte, whatever their value.
#include "ui/main/field_display.h"

#include <QLineEdit>
#include <gtest/gtest.h>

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

} // namespace
} // namespace kiru
