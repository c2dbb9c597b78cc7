// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/memo_rows.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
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

// The rows a block of the document, laid out now, would show: word wrap at the document's width,
// font and wrap mode, worked out piece by piece so no layout takes more than a row and a piece.
class RowBreaker {
public:
    // `width`: the width the memo gives its document's layout (0: no wrapping).
    RowBreaker(const QTextDocument* doc, qreal width) : font_(doc->defaultFont()), option_(doc->defaultTextOption())
    {
        wraps_ = width > 0 && option_.wrapMode() != QTextOption::NoWrap;
        // As QPlainTextDocumentLayout lays a block out.
        width_ = width - 2 * doc->documentMargin();
        if (option_.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
            width_ -= QFontMetricsF(font_).horizontalAdvance(QChar(0x21B5));
    }

    // The rows of one line (no line break in it); the last may still grow.
    QStringList rows(QStringView line, qsizetype piece) const
    {
        QStringList out;
        QString carry;
        qsizetype at = 0;
        do {
            qsizetype n = std::min(piece, line.size() - at);
            if (at + n < line.size() && line.at(at + n - 1).isHighSurrogate())
                --n;  // a character is never split
            const QString text = carry + line.mid(at, n).toString();
            at += n;
            if (!wraps_) {
                carry = text;
            } else {
                QTextLayout layout(text, font_);
                layout.setTextOption(option_);
                layout.beginLayout();
                QList<int> starts;
                for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
                    row.setLineWidth(width_);
                    starts.append(row.textStart());
                }
                layout.endLayout();
                for (qsizetype i = 0; i + 1 < starts.size(); ++i)
                    out.append(text.mid(starts[i], starts[i + 1] - starts[i]));
                carry = text.mid(starts.isEmpty() ? 0 : starts.last());
            }
        } while (at < line.size());
        out.append(carry);
        return out;
    }

private:
    QFont font_;
    QTextOption option_;
    qreal width_ = 0;
    bool wraps_ = false;
};

} // namespace

bool ContinuesLine(const QTextBlock& block)
{
    return block.isValid() && block.blockFormat().boolProperty(ContinuesLineProperty);
}

void CutWrappedRows(QTextDocument* doc, int from)
{
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    if (!layout)
        return;
    QVarLengthArray<int, 16> breaks;
    for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
        layout->ensureBlockLayout(b);
        const QTextLayout* rows = b.layout();
        for (int i = 1; i < rows->lineCount(); ++i) {
            const int at = b.position() + rows->lineAt(i).textStart();
            if (at >= from)
                breaks.append(at);
        }
    }
    if (breaks.isEmpty())
        return;
    QTextCursor cut(doc);
    cut.beginEditBlock();
    // From the back, so the positions still ahead stay valid.
    for (auto at = breaks.crbegin(); at != breaks.crend(); ++at) {
        cut.setPosition(*at);
        cut.insertBlock(continuation());
    }
    cut.endEditBlock();
}

void InsertLines(QTextCursor& cursor, QStringView text, const QTextCharFormat& format)
{
    for (qsizetype start = 0;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = end < 0 ? text.mid(start) : text.mid(start, end - start);
        // In a format of its own: the cursor would take on that of the text before it.
        if (!line.isEmpty())
            cursor.insertText(line.toString(), format);
        if (end < 0)
            return;
        cursor.insertBlock(QTextBlockFormat());
        start = end + 1;
    }
}

void InsertShownOnly(QTextCursor& cursor, const QString& text, const QTextCharFormat& format, bool newRow)
{
    if (newRow)
        cursor.insertBlock(continuation());
    QTextCharFormat shown = format;
    shown.setProperty(ShownOnlyProperty, true);
    cursor.insertText(text, shown);
}

QString JoinedText(const QTextDocument* doc, int from, int to)
{
    QString out;
    // A range that ends where a block starts holds the break before it.
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.position() > from && !ContinuesLine(b))
            out += QLatin1Char('\n');
        const int start = std::max(from, b.position());
        const int end = std::min(to, b.position() + b.length() - 1);
        for (auto piece = b.begin(); end > start && !piece.atEnd(); ++piece) {
            const QTextFragment f = piece.fragment();
            const int a = std::max(start, f.position());
            const int z = std::min(end, f.position() + f.length());
            if (z > a && !f.charFormat().boolProperty(ShownOnlyProperty))
                out += f.text().mid(a - f.position(), z - a);
        }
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
    // Each line of the text goes in as the rows word wrap makes of it, each row a block of its own:
    // neither the paste nor later typing ever lays out more than a row or two.
    const int width = lineWrapMode() == WidgetWidth ? viewport()->width() : 0;
    const RowBreaker breaker(document(), width);
    QTextCursor c = textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    // The first line continues the row the cursor stands in.
    const QStringList before = breaker.rows(QStringView(c.block().text()).left(c.positionInBlock()), PastePiece);
    const qsizetype lead = before.last().size();
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            c.insertBlock(QTextBlockFormat());
        const QString line = i == 0 ? before.last() + lines[i].toString() : lines[i].toString();
        const QStringList rows = breaker.rows(line, PastePiece);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            if (r > 0)
                c.insertBlock(continuation());
            c.insertText(i == 0 && r == 0 ? rows[r].mid(lead) : rows[r]);
        }
    }
    c.endEditBlock();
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
