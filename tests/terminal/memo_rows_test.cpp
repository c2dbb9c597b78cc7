// SPDX-License-Identifier: GPL-3.0-or-later
// Memos holding long lines one block per row: what the user pastes, types, copies and reads back is
// the text as it is; the rows look as word wrap makes them.
#include "shown_rows.h"

#include "terminal/memo_rows.h"
#include "terminal/receive_area.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace rt {
namespace {

using test::shownRows;

QString words(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("word%1 %2 ").arg(i).arg(QString(i % 7 + 1, QLatin1Char('x')));
    return text;
}

class RowsMemoTest : public ::testing::Test {
protected:
    RowsMemo memo;
    void SetUp() override
    {
        memo.resize(425, 97);  // Memo_Trtt's size
        memo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    }
    void paste(const QString& text)
    {
        auto* data = new QMimeData;
        data->setText(text);
        QApplication::clipboard()->setMimeData(data);
        memo.paste();
    }
    // The rows word wrap gives the same text set whole in a memo of the same size, each line one block.
    std::string wrappedWhole(const QString& text)
    {
        QPlainTextEdit whole;
        whole.resize(memo.size());
        whole.show();
        whole.setPlainText(text);
        return shownRows(&whole);
    }
    QString copied()
    {
        memo.copy();
        return QApplication::clipboard()->text();
    }
};

TEST_F(RowsMemoTest, LargePasteIsCutIntoTheRowsWordWrapGivesAndReadsBackWhole)
{
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"words", words(900)},
        {"no blank", QString(6000, QLatin1Char('7'))},
        {"chinese", QString(800, QChar(0x4E2D)) + QStringLiteral("ab") + QString(800, QChar(0x6587))},
        {"lines", words(300) + QStringLiteral("\r\n\r\n") + words(200) + QStringLiteral("\rend")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memo.clear();
        paste(c.text);
        QString expected = c.text;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        EXPECT_EQ(memo.text(), expected);
        EXPECT_EQ(shownRows(&memo), wrappedWhole(expected));
        EXPECT_GT(memo.document()->blockCount(), expected.count(QLatin1Char('\n')) + 20);
        memo.selectAll();
        EXPECT_EQ(copied(), expected);

        // One undo takes the whole paste away.
        memo.undo();
        EXPECT_EQ(memo.text(), QString());
    }
}

TEST_F(RowsMemoTest, PasteIntoALineContinuesItsRow)
{
    memo.setPlainText(QStringLiteral("head tail"));
    QTextCursor c = memo.textCursor();
    c.setPosition(5);
    memo.setTextCursor(c);
    const QString middle = words(100);
    paste(middle + QStringLiteral("\nnext "));
    const QString expected = QStringLiteral("head ") + middle + QStringLiteral("\nnext tail");
    EXPECT_EQ(memo.text(), expected);
    EXPECT_EQ(shownRows(&memo), wrappedWhole(expected));
}

TEST_F(RowsMemoTest, KeysAtARowCutActOnTheTextNotOnTheCut)
{
    const QString text = words(60);
    paste(text);
    QTextBlock second = memo.document()->begin().next();
    ASSERT_TRUE(ContinuesLine(second));
    const int cut = second.position();  // the cursor position right after the cut
    const int textAt = cut - 1;          // the same place in the text

    auto keyAt = [&](int position, Qt::Key key) {
        QTextCursor c = memo.textCursor();
        c.setPosition(position);
        memo.setTextCursor(c);
        QTest::keyClick(&memo, key);
    };
    // Backspace at the start of a row takes the character before the cut.
    keyAt(cut, Qt::Key_Backspace);
    EXPECT_EQ(memo.text(), QString(text).remove(textAt - 1, 1));
    memo.undo();
    EXPECT_EQ(memo.text(), text);
    // Delete at the end of a row takes the first character after the cut.
    keyAt(cut - 1, Qt::Key_Delete);
    EXPECT_EQ(memo.text(), QString(text).remove(textAt, 1));
    memo.undo();
    // Enter in a row that continues a line starts a line of its own; typing goes into the line.
    keyAt(cut + 2, Qt::Key_Return);
    EXPECT_EQ(memo.text(), QString(text).insert(textAt + 2, QLatin1Char('\n')));
    QTest::keyClicks(&memo, QStringLiteral("ab"));
    EXPECT_EQ(memo.text(), QString(text).insert(textAt + 2, QStringLiteral("\nab")));
}

// The receive area cuts what arrives into rows the same way: a copy from the hexadecimal display is
// the bytes' hexadecimal text, with no break where the memo wraps.
TEST(ReceiveMemoCopy, CopiedHexHasNoWrapBreaks)
{
    RowsMemo memo;
    memo.resize(425, 229);  // Memo_Rec's size
    memo.show();
    ReceiveArea area(memo);
    QString hex;
    for (int i = 0; i < 400; ++i)
        hex += QStringLiteral("%1 ").arg(i % 256, 2, 16, QLatin1Char('0')).toUpper();
    for (qsizetype at = 0; at < hex.size(); at += 3 * 37)
        area.append(hex.mid(at, 3 * 37));
    area.append(QStringLiteral("\nline two\n"));
    ASSERT_GT(memo.document()->blockCount(), 10);

    memo.selectAll();
    memo.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), hex + QStringLiteral("\nline two\n"));
    // A part of it: from the middle of one row into another.
    QTextCursor c(memo.document());
    c.setPosition(6);
    c.setPosition(memo.document()->findBlockByNumber(3).position() + 6, QTextCursor::KeepAnchor);
    memo.setTextCursor(c);
    memo.copy();
    const QString part = QApplication::clipboard()->text();
    EXPECT_FALSE(part.contains(QLatin1Char('\n')));
    EXPECT_EQ(part, hex.mid(6, part.size()));
}

// Receive times are shown at the start of their lines, dimmed, but they are not data: reading and
// copying the memo give what was received, without them and without the breaks put in for them.
TEST(ReceiveMemoCopy, ReceiveTimesStayOutOfCopiesAndText)
{
    RowsMemo memo;
    memo.resize(425, 229);  // Memo_Rec's size
    memo.show();
    ReceiveArea area(memo);
    EXPECT_TRUE(area.atLineStart());
    area.appendStamp(QStringLiteral("[17:45:03.123]"));
    area.append(QStringLiteral("abc"));
    EXPECT_FALSE(area.atLineStart());
    area.appendStamp(QStringLiteral("[17:45:03.173]"));  // the line did not end: a new one
    area.append(QStringLiteral("def\n"));
    EXPECT_TRUE(area.atLineStart());
    area.appendStamp(QStringLiteral("[17:45:03.223] "));
    QString hex;
    for (int i = 0; i < 200; ++i)
        hex += QStringLiteral("%1 ").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    area.append(hex);  // wraps into several rows
    ASSERT_GT(memo.document()->blockCount(), 5);

    const QString rows = QString::fromStdString(shownRows(&memo));
    EXPECT_TRUE(rows.startsWith(QStringLiteral("[17:45:03.123]abc|[17:45:03.173]def|[17:45:03.223] 00 01 ")))
        << rows.toStdString();
    const QString data = QStringLiteral("abcdef\n") + hex;
    EXPECT_EQ(area.text(), data);
    memo.selectAll();
    memo.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), data);
    // From inside the first time to inside the second line: the data between, no break.
    QTextCursor c(memo.document());
    c.setPosition(5);
    c.setPosition(memo.document()->findBlockByNumber(1).position() + 16, QTextCursor::KeepAnchor);
    memo.setTextCursor(c);
    memo.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abcde"));

    // The times are dimmed; the data keeps the memo's own colour.
    const QTextBlock first = memo.document()->firstBlock();
    QTextBlock::iterator piece = first.begin();
    ASSERT_FALSE(piece.atEnd());
    EXPECT_EQ(piece.fragment().text(), QStringLiteral("[17:45:03.123]"));
    EXPECT_EQ(piece.fragment().charFormat().foreground().color(), memo.palette().placeholderText().color());
    ++piece;
    ASSERT_FALSE(piece.atEnd());
    EXPECT_EQ(piece.fragment().text(), QStringLiteral("abc"));
    EXPECT_FALSE(piece.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

} // namespace
} // namespace rt
