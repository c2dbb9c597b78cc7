// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a memo shows, row by row, as its layout wraps the text now.
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <string>

namespace rt::test {

// Every row the memo shows, top to bottom; "|" ends each row.
inline std::string shownRows(const QPlainTextEdit* memo)
{
    QTextDocument* doc = memo->document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    QString rows;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        layout->ensureBlockLayout(b);
        const QTextLayout* lines = b.layout();
        for (int i = 0; i < lines->lineCount(); ++i)
            rows += b.text().mid(lines->lineAt(i).textStart(), lines->lineAt(i).textLength()) + QLatin1Char('|');
    }
    return rows.toStdString();
}

inline int rowCount(const std::string& rows) { return static_cast<int>(std::count(rows.begin(), rows.end(), '|')); }

} // namespace rt::test
