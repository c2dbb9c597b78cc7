// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QTextCursor>

class QPlainTextEdit;
class QTimer;

namespace rt {

// The receive memo's behaviour: data appended at the very end at a steady cost per chunk (a line that
// wraps is held one block per row, see RowsMemo), repaints held back while data streams in, rows
// counted as displayed (a wrapped line counts as several). The memo must outlive it.
class ReceiveArea : public QObject {
    Q_OBJECT
public:
    explicit ReceiveArea(QPlainTextEdit& memo);
    ~ReceiveArea() override;

    // Appends the chunk with no separator; '\n' is the only line break in it.
    void append(const QString& chunk);
    // Whether the memo is empty or ends with a line break.
    bool atLineStart() const;
    // Starts a line with `stamp`, shown dimmed and left out of the text and of copies; the break
    // before it, where the last line holds anything, is left out too.
    void appendStamp(const QString& stamp);
    int rowCount() const;
    // What the memo holds, lines as they came (no break where a line was cut into rows, no stamps).
    QString text() const;
    void clear();
    void scrollToEnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void holdRepaint();
    // Runs `insert` at the end of the memo as one edit and cuts what it added into rows.
    template <typename Insert>
    void appendAtEnd(Insert insert);
    void forgetRows() const;

    QPlainTextEdit& memo_;
    // The memo repaints at most every 200 ms while data streams in.
    QTimer* repaint_ = nullptr;
    // Appends go through a cursor that stays at the end of the memo.
    QTextCursor end_;
    bool appending_ = false;  // a change of the memo made by append
    // Rows of the blocks before the last one, which no longer change while data is appended; counted
    // again after a change of width or font.
    mutable int rowsDone_ = 0;
    mutable int blocksDone_ = 0;
};

} // namespace rt
