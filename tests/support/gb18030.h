// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether this system converts GB18030's four-byte characters too: Windows does through its code page
// 54936; Wine lacks that code page and offers GBK, the two-byte part, only.
#include <QString>

#ifdef _WIN32
#include <windows.h>
#endif

inline bool FourByteGb18030()
{
#ifdef _WIN32
    return IsValidCodePage(54936) != 0;
#else
    return true;
#endif
}

// Text beyond the two-byte part: a character outside the basic plane, which GB18030 writes in four bytes.
inline bool NeedsFourByteGb18030(const QString& text)
{
    for (const QChar c : text)
        if (c.isHighSurrogate())
            return true;
    return false;
}
