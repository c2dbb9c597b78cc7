#include "terminal/memo_rows.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>

namespace rt {

namespace {

QTextBlockFormat continuation()
{
    QTextBlockFormat format;
    format.setProperty(ContinuesLineProperty, true);
    return format;
}

// One '\n' for every kind of line break, so a piece of text never ends between the CR and LF of one.
QString oneBreakKind(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return text;
}

} // namespace

bool ContinuesLine(const QTextBlock& block)
{
    return block.isValid() && block.blockFormat().boolProperty(ContinuesLineProperty);
}

void CutWrappedRows(QTextDocument* doc, int from, int to, bool joinUndo)
{
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    if (!layout)
        return;
    QVarLengthArray<int, 16> breaks;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        layout->ensureBlockLayout(b);
        const QTextLayout* rows = b.layout();
        for (int i = 1; i < rows->lineCount(); ++i) {
            const int at = b.position() + rows->lineAt(i).textStart();
            if (at >= from && at < to)
                breaks.append(at);
        }
    }
    if (breaks.isEmpty())
        return;
    QTextCursor cut(doc);
    if (joinUndo)
        cut.joinPreviousEditBlock();
    else
        cut.beginEditBlock();
    // From the back, so the positions still ahead stay valid.
    for (auto at = breaks.crbegin(); at != breaks.crend(); ++at) {
        cut.setPosition(*at);
        cut.insertBlock(continuation());
    }
    cut.endEditBlock();
}

void InsertLines(QTextCursor& cursor, QStringView text)
{
    for (qsizetype start = 0;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = end < 0 ? text.mid(start) : text.mid(start, end - start);
        if (!line.isEmpty())
            cursor.insertText(line.toString());
        if (end < 0)
            return;
        cursor.insertBlock(QTextBlockFormat());
        start = end + 1;
    }
}

QString JoinedText(const QTextDocument* doc, int from, int to)
{
    QString out;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        if (b.position() > from && !ContinuesLine(b))
            out += QLatin1Char('\n');
        const int start = std::max(from - b.position(), 0);
        const int end = std::min(to - b.position(), b.length() - 1);
        if (end > start)
            out += b.text().mid(start, end - start);
    }
    for (QChar& c : out) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
    return out;
}

RowsMemo::RowsMemo(QWidget* parent) : QPlainTextEdit(parent) {}

QString RowsMemo::text() const { return JoinedText(document()); }

QMimeData* RowsMemo::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    auto* data = new QMimeData;
    data->setText(JoinedText(document(), c.selectionStart(), c.selectionEnd()));
    return data;
}

void RowsMemo::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = oneBreakKind(source->text());
    if (text.isEmpty())
        return;
    QTextCursor c = textCursor();
    const bool large = text.size() > PastePiece;
    // One undo step for the whole paste: the first piece opens it, every later one joins it.
    c.beginEditBlock();
    c.removeSelectedText();
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(PastePiece, text.size() - at);
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate())
            --n;  // a character is never split
        if (at > 0)
            c.joinPreviousEditBlock();
        InsertLines(c, QStringView(text).mid(at, n));
        c.endEditBlock();
        at += n;
        // The rows before the cursor are complete: each becomes a block, so the next piece lays out
        // one row and itself.
        if (large)
            CutWrappedRows(document(), c.block().position(), c.position(), true);
    }
    setTextCursor(c);
    ensureCursorVisible();
}

void RowsMemo::keyPressEvent(QKeyEvent* event)
{
    QTextCursor c = textCursor();
    const bool plainKey = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!isReadOnly() && plainKey) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            c.beginEditBlock();
            c.removeSelectedText();
            c.insertBlock(QTextBlockFormat());
            c.endEditBlock();
            setTextCursor(c);
            ensureCursorVisible();
            return;
        }
        // A row cut is no character: the key takes the character on the other side of it.
        if (!c.hasSelection() && event->key() == Qt::Key_Backspace && c.atBlockStart() && ContinuesLine(c.block())) {
            c.movePosition(QTextCursor::PreviousCharacter);
            c.deletePreviousChar();
            setTextCursor(c);
            return;
        }
        if (!c.hasSelection() && event->key() == Qt::Key_Delete && c.atBlockEnd() && ContinuesLine(c.block().next())) {
            c.movePosition(QTextCursor::NextCharacter);
            c.deleteChar();
            setTextCursor(c);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace rt
