// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_out.h"

#include <QChar>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <algorithm>
#include <io.h>
#include <windows.h>
#endif

namespace rt {

namespace {

void WriteBytes(std::FILE* f, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f);
    std::fflush(f);
}

#ifdef Q_OS_WIN

// The console `f` writes to; null when it goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* f)
{
    const int fd = _fileno(f);
    const HANDLE h = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_CHAR || !GetConsoleMode(h, &mode))
        return nullptr;
    return h;
}

// The console draws UTF-16 as it is; bytes it would read in its code page, which is rarely UTF-8.
void ToConsole(HANDLE h, const QString& text)
{
    const auto* chars = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(left, 8192));
        if (chunk < left && QChar::isHighSurrogate(chars[chunk - 1]))
            --chunk;  // a pair goes in whole
        DWORD written = 0;
        if (!WriteConsoleW(h, chars, chunk, &written, nullptr) || written == 0)
            break;
        chars += written;
        left -= written;
    }
}

#endif

} // namespace

#ifdef Q_OS_WIN

void WriteText(std::FILE* f, const QString& text)
{
    std::fflush(f);  // what went before through the C library comes first
    if (const HANDLE console = ConsoleOf(f))
        ToConsole(console, text);
    else
        WriteBytes(f, text.toUtf8());
}

void WriteUtf8(std::FILE* f, const QByteArray& utf8)
{
    std::fflush(f);
    if (const HANDLE console = ConsoleOf(f))
        ToConsole(console, QString::fromUtf8(utf8));
    else
        WriteBytes(f, utf8);
}

#else

void WriteText(std::FILE* f, const QString& text)
{
    WriteBytes(f, text.toLocal8Bit());
}

void WriteUtf8(std::FILE* f, const QByteArray& utf8)
{
    WriteBytes(f, utf8);
}

#endif

} // namespace rt
