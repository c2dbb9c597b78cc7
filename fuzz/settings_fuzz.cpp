// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as a user may have edited it: whatever it holds, every value reads as what it
// says or as the fallback, never as a guess, and a value written reads back.
#include "core/settings.h"
#include "fuzz_check.h"

#include <QFile>
#include <QString>
#include <unistd.h>

namespace {

const char* const Keys[] = {"radio/verifyAfterWrite", "terminal/encoding", "terminal/lineEnding", "terminal/folder"};

QString filePath()
{
    static const QString path = QStringLiteral("/tmp/radiotool-fuzz-settings-%1.ini").arg(::getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile file(filePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    rt::Settings settings(filePath());
    for (const char* k : Keys) {
        const QString key = QString::fromLatin1(k);
        const bool whenNo = settings.flag(key, false);
        const bool whenYes = settings.flag(key, true);
        const std::optional<bool> said = rt::parseFlag(settings.text(key));
        // A value that says yes or no is taken whatever the fallback; anything else is the fallback.
        FUZZ_CHECK(said ? (whenNo == *said && whenYes == *said) : (!whenNo && whenYes));
    }
    for (const bool value : {true, false}) {
        settings.setFlag(QStringLiteral("radio/verifyAfterWrite"), value);
        FUZZ_CHECK(rt::Settings(filePath()).flag(QStringLiteral("radio/verifyAfterWrite"), !value) == value);
    }
    settings.setText(QStringLiteral("terminal/encoding"), QStringLiteral("GB18030"));
    FUZZ_CHECK(rt::Settings(filePath()).text(QStringLiteral("terminal/encoding")) == QStringLiteral("GB18030"));
    return 0;
}
