// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memos that hold a long line as one block per displayed row, so that appending to it, pasting it or
// typing in it lays out one row and not the whole line again. Every block after the first of a line
// so cut carries ContinuesLineProperty in its block format; reading or copying the text puts the line
// back together, so the cuts never show outside the window. Text shown beside the data (the receive
// times) carries ShownOnlyProperty in its character format and is left out of reading and copying; the
// break before it, where it had to start a line of its own, is a cut.
#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextFormat>
#include <climits>

class QTextCursor;
class QTextDocument;

namespace rt {

inline constexpr int ContinuesLineProperty = QTextFormat::UserProperty + 1;
inline constexpr int ShownOnlyProperty = QTextFormat::UserProperty + 2;

// True when the block continues the line of the block before it.
bool ContinuesLine(const QTextBlock& block);

// Cuts the blocks from the one holding `from` to the end of the document where word wrap breaks them
// into rows; only breaks at `from` or after are cut. The document's layouts must be up to date (no
// edit block open).
void CutWrappedRows(QTextDocument* doc, int from);

// Inserts `text` at the cursor in `format`, '\n' ending a line: each new line starts a line of its own,
// also where the cursor stands in a block that continues a line.
void InsertLines(QTextCursor& cursor, QStringView text, const QTextCharFormat& format = {});

// Inserts `text` (no line break in it) at the cursor as shown only, after a cut when `newRow`.
void InsertShownOnly(QTextCursor& cursor, const QString& text, const QTextCharFormat& format, bool newRow);

// The text between two document positions as its lines are, no break where a line was cut into rows
// and nothing that is shown only; line and paragraph separators read as '\n', non-breaking spaces as
// blanks (as toPlainText gives them).
QString JoinedText(const QTextDocument* doc, int from = 0, int to = INT_MAX);

// Memo_Rec and Memo_Trtt. Copying gives the lines as they are; a paste goes in cut into rows;
// Backspace and Delete at a row cut remove the character beyond it, and Enter starts a line of its own.
class RowsMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RowsMemo(QWidget* parent = nullptr);

    // The whole text as its lines are ('\n' between them).
    QString text() const;

    // A paste is cut into rows this many characters at a time, so no layout takes more than a row
    // and a piece (word wrap costs grow faster than the length of what it lays out).
    static constexpr qsizetype PastePiece = 1024;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace rt
