// The settings wrapper: what is set comes back, also through a second reader of the same file after
// the first is gone (the next run of the program); unknown keys give the fallback.
#include "core/settings.h"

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

} // namespace
} // namespace rt
