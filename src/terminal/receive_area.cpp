#include "terminal/receive_area.h"

#include <QEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVarLengthArray>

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
        if (appending_)
            return;
        hexFrom_ = -1;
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

void ReceiveArea::append(const QString& chunk, bool hex)
{
    if (chunk.isEmpty())
        return;
    holdRepaint();
    appending_ = true;
    // At the very end, through a cursor of its own: no paragraph break, the user's cursor stays.
    if (!end_.atEnd())
        end_.movePosition(QTextCursor::End);
    if (!hex)
        hexFrom_ = -1;
    else if (hexFrom_ < 0)
        hexFrom_ = end_.position();
    end_.insertText(chunk);
    if (hex)
        breakHexRows();
    appending_ = false;
}

// Hexadecimal text has no line breaks of its own: as one paragraph, every append would lay the
// whole of it out again. It is cut into one block per row where word wrap breaks it, so the rows
// look and count the same and only the last row is laid out again. Text shown before the
// hexadecimal text started is left as it came.
void ReceiveArea::breakHexRows()
{
    QTextDocument* doc = memo_.document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    if (!layout || hexFrom_ < 0)
        return;
    QVarLengthArray<int, 8> breaks;
    for (QTextBlock b = doc->findBlock(hexFrom_); b.isValid(); b = b.next()) {
        layout->ensureBlockLayout(b);
        const QTextLayout* rows = b.layout();
        for (int i = 1; i < rows->lineCount(); ++i) {
            const int at = b.position() + rows->lineAt(i).textStart();
            if (at >= hexFrom_)
                breaks.append(at);
        }
    }
    if (!breaks.isEmpty()) {
        QTextCursor cut(doc);
        cut.beginEditBlock();
        for (auto at = breaks.crbegin(); at != breaks.crend(); ++at) {
            cut.setPosition(*at);
            cut.insertBlock();
        }
        cut.endEditBlock();
    }
    hexFrom_ = std::max(hexFrom_, doc->lastBlock().position());
}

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
    hexFrom_ = -1;
    forgetRows();
}

void ReceiveArea::scrollToEnd()
{
    holdRepaint();
    QScrollBar* bar = memo_.verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace rt
