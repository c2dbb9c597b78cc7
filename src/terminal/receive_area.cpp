// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/receive_area.h"

#include "terminal/memo_rows.h"

#include <QEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

namespace rt {

ReceiveArea::ReceiveArea(QPlainTextEdit& memo) : memo_(memo)
{
    // While data streams in, the screen catches up at most 200 ms later instead of repainting on
    // every poll.
    repaint_ = new QTimer(this);
    repaint_->setSingleShot(true);
    repaint_->setInterval(200);
    connect(repaint_, &QTimer::timeout, this, [this] { memo_.setUpdatesEnabled(true); });
    QTextDocument* doc = memo_.document();
    end_ = QTextCursor(doc);
    // A change not made by an append (clearing, the user's own typing) voids what is known of the rows.
    connect(doc, &QTextDocument::contentsChange, this, [this](int, int, int) {
        if (!appending_)
            forgetRows();
    });
    // The memo wraps anew when its width or font changes.
    memo_.installEventFilter(this);
    memo_.viewport()->installEventFilter(this);
}

ReceiveArea::~ReceiveArea()
{
    memo_.removeEventFilter(this);
    memo_.viewport()->removeEventFilter(this);
}

bool ReceiveArea::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == memo_.viewport() && event->type() == QEvent::Resize)
        || (watched == &memo_ && event->type() == QEvent::FontChange))
        forgetRows();
    return QObject::eventFilter(watched, event);
}

void ReceiveArea::holdRepaint()
{
    if (repaint_->isActive())
        return;
    memo_.setUpdatesEnabled(false);
    repaint_->start();
}

template <typename Insert>
void ReceiveArea::appendAtEnd(Insert insert)
{
    holdRepaint();
    appending_ = true;
    // At the very end, through a cursor of its own: no paragraph break, the user's cursor stays.
    if (!end_.atEnd())
        end_.movePosition(QTextCursor::End);
    // Every block before the last is one row already: only the last row and the chunk are laid out.
    const int from = end_.block().position();
    end_.beginEditBlock();
    insert();
    end_.endEditBlock();
    CutWrappedRows(memo_.document(), from);
    appending_ = false;
}

void ReceiveArea::append(const QString& chunk)
{
    if (chunk.isEmpty())
        return;
    appendAtEnd([&] { InsertLines(end_, chunk); });
}

bool ReceiveArea::atLineStart() const { return memo_.document()->lastBlock().length() <= 1; }

void ReceiveArea::appendStamp(const QString& stamp)
{
    const bool newRow = !atLineStart();
    QTextCharFormat dimmed;
    dimmed.setForeground(memo_.palette().placeholderText());
    appendAtEnd([&] { InsertShownOnly(end_, stamp, dimmed, newRow); });
}

QString ReceiveArea::text() const { return JoinedText(memo_.document()); }

void ReceiveArea::forgetRows() const
{
    rowsDone_ = 0;
    blocksDone_ = 0;
}

int ReceiveArea::rowCount() const
{
    // The plain-text layout lays blocks out lazily; the count needs every block's wrapped lines.
    // Only the last block grows while data is appended, so the others are counted once, until the
    // wrapping changes (a resize or another font) or the text is changed some other way.
    QTextDocument* doc = memo_.document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    if (!layout)
        return doc->lineCount();
    const int finished = doc->blockCount() - 1;
    if (blocksDone_ > finished)
        forgetRows();
    QTextBlock b = doc->findBlockByNumber(blocksDone_);
    for (; blocksDone_ < finished; ++blocksDone_, b = b.next()) {
        layout->ensureBlockLayout(b);
        rowsDone_ += std::max(1, b.layout()->lineCount());
    }
    layout->ensureBlockLayout(b);
    return rowsDone_ + std::max(1, b.layout()->lineCount());
}

void ReceiveArea::clear()
{
    memo_.clear();
    forgetRows();
}

void ReceiveArea::scrollToEnd()
{
    holdRepaint();
    QScrollBar* bar = memo_.verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace rt
