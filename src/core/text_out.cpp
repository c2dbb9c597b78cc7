#include "core/text_out.h"

#include <QByteArray>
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

} // namespace

#ifdef Q_OS_WIN

void WriteText(std::FILE* f, const QString& text)
{
    std::fflush(f);  // what went before through the C library comes first
    const int fd = _fileno(f);
    const HANDLE h = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_CHAR || !GetConsoleMode(h, &mode)) {
        WriteBytes(f, text.toUtf8());
        return;
    }
    // The console draws UTF-16 as it is; bytes it would read in its code page, which is rarely UTF-8.
    const auto* chars = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(left, 8192));
        if (chunk < left && QChar::isHighSurrogate(chars[chunk - 1]))
            --chunk;  // a pair goes in whole
        if (!WriteConsoleW(h, chars, chunk, &written, nullptr) || written == 0)
            break;
        chars += written;
        left -= written;
    }
}

#else

void WriteText(std::FILE* f, const QString& text)
{
    WriteBytes(f, text.toLocal8Bit());
}

#endif

} // namespace rt
