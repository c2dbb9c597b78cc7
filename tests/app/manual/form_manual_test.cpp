// SPDX-License-Identifier: GPL-3.0-or-later
// Help > Manual: the manual in the chosen language, complete (pictures and links), in a window that
// behaves like the About box.
#include "app/app.h"
#include "app/language/form2.h"
#include "app/manual/form_manual.h"
#include "mainwindow/form1.h"
#include "support/fake_port.h"
#include "support/recording_dialogs.h"
#include "support/temp_settings.h"
#include "support/window_helpers.h"

#include <QAccessible>
#include <QAction>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

#include <set>

namespace rt {
namespace {

// Each test runs once per language: the parameter is true for English and false for Chinese, as
// the instantiation at the end names them.
class ManualTest : public ::testing::TestWithParam<bool> {
protected:
    test::FakeOpener opener;
    test::RecordingDialogs dialogs;
    test::RecordingExit exits;
    test::TempSettings settingsFile;
    App app{opener, dialogs, exits, settingsFile.settings};

    bool english() const { return GetParam(); }
    // Returns whichever of the two UTF-8 texts belongs to the test's language.
    QString pick(const char* zh, const char* en) const { return QString::fromUtf8(english() ? en : zh); }

    // Chooses the language by setting the radio button and clicking OK directly, with no mouse
    // events, so the main window is up before each test body runs.
    void SetUp() override
    {
        app.start();
        test::child<QRadioButton>(app.form2(), english() ? "Radio_English" : "Radio_Chinese")->setChecked(true);
        test::child<QPushButton>(app.form2(), "BitBtn1")->click();
    }
    // Opens the manual through the main window's Help menu action; the same action is triggered
    // again later to check that reopening keeps the window in place.
    void openManual() { test::child<QAction>(app.form1(), "Help_U_M")->trigger(); }
    TFormManual& manual() { return app.formManual(); }
    QTextBrowser* browser() { return test::child<QTextBrowser>(manual(), "Browser_Manual"); }
};

TEST_P(ManualTest, HelpManualShowsTheManualInTheChosenLanguage)
{
    EXPECT_FALSE(manual().isVisible());
    openManual();
    ASSERT_TRUE(manual().isVisible());
    EXPECT_EQ(manual().windowTitle(), pick("使用说明", "Manual"));
    EXPECT_EQ(test::child<QPushButton>(manual(), "Button_Contents")->text(), pick("目录", "Contents"));
    EXPECT_EQ(test::child<QPushButton>(manual(), "Button_Close")->text(), pick("关闭", "Close"));
    // The browser's name is read through the accessibility interface, as a screen reader would get
    // it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(browser());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), pick("使用说明", "Manual"));

    EXPECT_EQ(browser()->source(), TFormManual::ManualUrl(english()));
    const QTextDocument* doc = browser()->document();
    EXPECT_EQ(doc->metaInformation(QTextDocument::DocumentTitle), pick("radiotool 使用说明", "radiotool manual"));
    // The other language's manual is not what is shown.
    const QString text = doc->toPlainText();
    // Text found in both manuals, so a loaded manual is told apart from an empty document.
    EXPECT_TRUE(text.contains(QStringLiteral("sudo adduser \"$USER\" dialout")));
    // Each language's heading must be present exactly when that language is chosen.
    EXPECT_EQ(text.contains(QStringLiteral("查找电台")), !english());
    EXPECT_EQ(text.contains(QStringLiteral("Finding the radio")), english());
    // The licence, in the manual's language.
    EXPECT_TRUE(text.contains(pick("GNU 通用公共许可证第 3 版", "GNU General Public License, version 3")));
}

// Every picture the manual shows is in the program, and every link inside it leads somewhere.
TEST_P(ManualTest, PicturesAndLinksOfTheManualResolve)
{
    openManual();
    QTextDocument* doc = browser()->document();
    std::set<QString> anchors, links;
    // Every fragment of every block is visited: its anchor names are gathered as targets,
    // non-empty hrefs as links, and each image is looked up in the document's resources, where a
    // null QImage means the picture did not load.
    int pictures = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QString& name : f.anchorNames())
                anchors.insert(name);
            if (f.isAnchor() && !f.anchorHref().isEmpty())
                links.insert(f.anchorHref());
            if (f.isImageFormat()) {
                const QString name = f.toImageFormat().name();
                const QVariant image = doc->resource(QTextDocument::ImageResource, QUrl(name));
                EXPECT_FALSE(image.value<QImage>().isNull()) << name.toStdString();
                ++pictures;
            }
        }
    }
    // Lower bounds, so pictures or links added to the manual keep the test passing.
    EXPECT_GE(pictures, 3);
    EXPECT_GE(links.size(), 6u);
    // A link "#x" must stay inside the document and find an anchor named "x"; mid(1) drops the
    // leading '#'.
    for (const QString& link : links) {
        ASSERT_TRUE(link.startsWith('#')) << link.toStdString();  // no way out of the program
        EXPECT_TRUE(anchors.count(link.mid(1))) << link.toStdString();
    }
}

TEST_P(ManualTest, ContentsCloseAndShowingAgainBehaveLikeTheAboutBox)
{
    openManual();
    // The manual must be long enough to scroll, or the Contents button's return to the top could
    // not be seen.
    QScrollBar* bar = browser()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    test::child<QPushButton>(manual(), "Button_Contents")->click();
    EXPECT_EQ(bar->value(), 0);

    // The place after the first open, against which both a repeated open and a close and reopen
    // are checked.
    const QPoint placed = manual().pos();
    openManual();  // already up: stays as it is
    EXPECT_EQ(manual().pos(), placed);
    test::child<QPushButton>(manual(), "Button_Close")->click();
    EXPECT_FALSE(manual().isVisible());
    openManual();
    EXPECT_TRUE(manual().isVisible());
    EXPECT_EQ(manual().pos(), placed);
    // The window hides while the main window stays up, and neither an exit nor a dialog is
    // recorded along the way.
    manual().close();  // the close box hides it as well
    EXPECT_FALSE(manual().isVisible());
    EXPECT_TRUE(app.form1().isVisible());
    EXPECT_TRUE(exits.statuses.empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

// The name generator gives the instances readable suffixes, English and Chinese, in place of the
// parameter's index.
INSTANTIATE_TEST_SUITE_P(Languages, ManualTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

} // namespace
} // namespace rt
