// SPDX-License-Identifier: GPL-3.0-or-later
// The receive memo's behaviour on a memo of the main window's size: rows counted as shown, what
// arrives cut where word wrap breaks it, rows counted again after a resize, repaints held back briefly.
#include "shown_rows.h"

#include "terminal/hex_text.h"
#include "terminal/receive_area.h"

#include <QFontMetrics>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace rt {
namespace {

class ReceiveAreaTest : public ::testing::Test {
protected:
    QPlainTextEdit memo;
    ReceiveArea area{memo};

    void SetUp() override
    {
        memo.resize(425, 229);  // Memo_Rec's size
        memo.show();
    }
};

TEST_F(ReceiveAreaTest, ReceiveMemoCountsWrappedRowsAndAppendsInPlace)
{
    area.append("ab");
    area.append("c\nd");
    EXPECT_EQ(memo.toPlainText(), "abc\nd");
    EXPECT_EQ(area.rowCount(), 2);

    // One unbroken line of 3000 characters wraps into as many rows as the memo's width needs.
    area.clear();
    const QString longLine(3000, QLatin1Char('x'));
    area.append(longLine);
    const double advance = QFontMetrics(memo.font()).horizontalAdvance(longLine);
    const int width = memo.viewport()->width();
    const int rows = area.rowCount();
    EXPECT_GE(rows, static_cast<int>(std::floor(advance / width)));
    EXPECT_LE(rows, static_cast<int>(std::ceil(advance / (width - 24))) + 1);
    EXPECT_GT(rows, 10);

    area.scrollToEnd();
    QScrollBar* bar = memo.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

using test::rowCount;
using test::shownRows;

// 600 bytes of every value, so the rows hold digits and letters of different widths.
QString mixedHex()
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 600; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    return BytesToHexText(bytes.data(), bytes.size());
}

struct HexRows {
    const char* name;
    const char* before;  // text shown before Check_RecHex is checked
    int chunkBytes;      // bytes per append
    const char* after;   // text shown after it is unchecked again
};

class HexRowsTest : public ReceiveAreaTest, public ::testing::WithParamInterface<HexRows> {
protected:
    // What one stream shows: `before` as text, the hexadecimal chunks, `after` as text; the row count
    // is asked after every append, as the terminal does.
    void show()
    {
        const HexRows c = GetParam();
        area.clear();
        area.append(c.before);
        area.rowCount();
        const QString text = mixedHex();
        for (qsizetype at = 0; at < text.size(); at += 3 * c.chunkBytes) {
            area.append(text.mid(at, 3 * c.chunkBytes));
            area.rowCount();
        }
        area.append(c.after);
    }
};

TEST_P(HexRowsTest, RowsAreTheRowsWordWrapGivesAndChunksContinueThem)
{
    // The same text set whole is one paragraph wrapped by the memo: the rows to match.
    const QString text = QString(GetParam().before) + mixedHex() + GetParam().after;
    memo.setPlainText(text);
    const std::string wrapped = shownRows(&memo);
    ASSERT_GT(rowCount(wrapped), 10);
    ASSERT_EQ(area.rowCount(), rowCount(wrapped));

    show();
    EXPECT_EQ(shownRows(&memo), wrapped);
    EXPECT_EQ(area.rowCount(), rowCount(wrapped));
    // Each row a block of its own; the text reads as it came, the cuts nowhere in it.
    EXPECT_EQ(memo.document()->blockCount(), rowCount(wrapped));
    EXPECT_EQ(area.text(), text);
}

INSTANTIATE_TEST_SUITE_P(Chunks, HexRowsTest,
                         ::testing::Values(HexRows{"ByteByByte", "", 1, ""}, HexRows{"SevenBytes", "", 7, ""},
                                           HexRows{"AllAtOnce", "", 600, ""},
                                           HexRows{"BetweenText", "RX> ", 5, "ok\nend"},
                                           HexRows{"AfterFullLines", "line one\nline two\n", 64, "\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiveAreaTest, ReceiveRowsFollowAResizeAndTheScreenCatchesUp)
{
    const QString text = mixedHex();
    area.append(text.left(900));
    const int rows = area.rowCount();
    EXPECT_EQ(rows, rowCount(shownRows(&memo)));

    // Narrower: the rows already shown wrap again and are counted as they now show.
    memo.resize(memo.width() - 120, memo.height());
    EXPECT_EQ(area.rowCount(), rowCount(shownRows(&memo)));
    EXPECT_GT(area.rowCount(), rows);
    area.append(text.mid(900));
    EXPECT_EQ(area.rowCount(), rowCount(shownRows(&memo)));

    // Appending holds the memo's repainting back only for a moment.
    EXPECT_FALSE(memo.updatesEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return memo.updatesEnabled(); }, 2000));
}

} // namespace
} // namespace rt
