// SPDX-License-Identifier: GPL-3.0-or-later
// The settings wrapper: what is set comes back, also through a second reader of the same file after
// the first is gone (the next run of the program); unknown keys give the fallback.
#include "core/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace rt {
namespace {

TEST(SettingsTest, ValuesSurviveIntoTheNextRunAndUnknownKeysFallBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("radiotool.ini"));
    {
        Settings first(path);
        EXPECT_TRUE(first.flag(QStringLiteral("radio/verify"), true));
        EXPECT_EQ(first.text(QStringLiteral("terminal/encoding"), QStringLiteral("UTF-8")), QStringLiteral("UTF-8"));
        first.setFlag(QStringLiteral("radio/verify"), false);
        first.setText(QStringLiteral("terminal/encoding"), QStringLiteral("GB18030"));
        // Written at once: a second reader sees it while the first still lives.
        Settings meanwhile(path);
        EXPECT_FALSE(meanwhile.flag(QStringLiteral("radio/verify"), true));
    }
    Settings next(path);
    EXPECT_FALSE(next.flag(QStringLiteral("radio/verify"), true));
    EXPECT_EQ(next.text(QStringLiteral("terminal/encoding")), QStringLiteral("GB18030"));
    EXPECT_EQ(next.text(QStringLiteral("terminal/lineEnd"), QStringLiteral("CRLF")), QStringLiteral("CRLF"));
}

TEST(SettingsTest, ParseFlagTakesTheWordsPeopleTypeAndNothingElse)
{
    struct Case {
        const char16_t* text;
        std::optional<bool> flag;
    };
    const Case cases[] = {
        {u"true", true},   {u"false", false}, {u"TRUE", true},     {u"False", false}, {u"yes", true},
        {u"No", false},    {u"on", true},     {u"OFF", false},     {u"1", true},      {u"0", false},
        {u"  yes\t", true}, {u"\toff\r\n", false},
        {u"", std::nullopt},     {u"   ", std::nullopt},  {u"maybe", std::nullopt}, {u"2", std::nullopt},
        {u"01", std::nullopt},   {u"-1", std::nullopt},   {u"tru", std::nullopt},   {u"truex", std::nullopt},
        {u"o n", std::nullopt},  {u"yes no", std::nullopt}, {u"y", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(parseFlag(text), c.flag) << '"' << text.toStdString() << '"';
    }
}

// A settings file edited by hand: a yes or a no in any usual spelling is taken, anything else (also
// an empty value) leaves the fallback.
TEST(SettingsTest, FlagsWrittenByHandReadAsMeantOtherwiseTheFallback)
{
    struct Case {
        const char* line;          // the key's line in the file; nullptr: no such key
        std::optional<bool> flag;  // nothing: the fallback
    };
    const Case cases[] = {
        {"verifyAfterWrite=true", true},      {"verifyAfterWrite=false", false},
        {"verifyAfterWrite=off", false},      {"verifyAfterWrite=no", false},
        {"verifyAfterWrite=0", false},        {"verifyAfterWrite = Off ", false},
        {"verifyAfterWrite=\" NO \"", false}, {"verifyAfterWrite=on", true},
        {"verifyAfterWrite=YES", true},       {"verifyAfterWrite=1", true},
        {"verifyAfterWrite=", std::nullopt},  {"verifyAfterWrite=maybe", std::nullopt},
        {"verifyAfterWrite=2", std::nullopt}, {"verifyAfterWrite=on, off", std::nullopt},
        {nullptr, std::nullopt},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "(no key)");
        const QString path = dir.filePath(QStringLiteral("hand%1.ini").arg(++n));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[radio]\n");
            if (c.line)
                file.write(QByteArray(c.line) + '\n');
        }
        Settings settings(path);
        for (const bool fallback : {true, false})
            EXPECT_EQ(settings.flag(QStringLiteral("radio/verifyAfterWrite"), fallback), c.flag.value_or(fallback))
                << "fallback " << fallback;
    }
}

} // namespace
} // namespace rt
