// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdio>

namespace rt {

// Writes text for a person to read on `f` and flushes it. On a Windows console it goes in as
// UTF-16, whatever the console's code page; elsewhere on Windows as UTF-8, the encoding of the JSON
// and of what scripts read; on other systems in the locale's encoding.
void WriteText(std::FILE* f, const QString& text);

// Writes bytes that are UTF-8 (JSON) on `f` as they are and flushes them; to a Windows console as
// the text they stand for.
void WriteUtf8(std::FILE* f, const QByteArray& utf8);

} // namespace rt
