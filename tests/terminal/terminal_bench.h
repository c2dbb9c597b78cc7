// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One station on the bench: a fake device as COM1, the link, the terminal and a fake main window.
#include "core/language.h"
#include "serial/link.h"
#include "support/fake_clock.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/fake_timers.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"
#include "support/temp_settings.h"
#include "terminal/terminal.h"
#include "terminal/terminal_view.h"

#include <QByteArray>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

namespace rt::test {

// The controls of GroupBox2, status panels 4 and 5 and Panel2 as plain data. Memo_Rec wraps at
// `wrapWidth` characters per row, as a memo of fixed width would.
class FakeTerminalView : public TerminalView {
public:
    // The whole receive memo as shown; `appends` keeps each chunk separately so a test can tell
    // appending from rewriting, and `clearRec` empties only `rec`, so `appends` still holds every
    // chunk ever added.
    QString rec;
    QStringList appends;
    int recClears = 0;
    int scrolls = 0;
    // Characters per displayed row, used only by `recRowCount`; a very large value makes every
    // line one row.
    int wrapWidth = 40;
    QString trtt;
    bool recHex = false, autoClr = true, recTime = false, trttHex = false, autoTrtt = false, autoTrttEnabled = true,
         record = false;
    QString period = QStringLiteral("1000");
    // One entry per `setPeriodInvalid` call, in order, as (invalid, reason).
    std::vector<std::pair<bool, QString>> periodMarks;
    QString button1 = QStringLiteral("停止显示");
    QString manulTrtt = QStringLiteral("手动发送");
    // Indexed by status panel number 0 to 5; the starting texts are spaced differently from what
    // `setStatusPanel` writes in the tests, so an untouched panel can be told apart.
    std::array<QString, 6> panels{"", "COMX", "XXXX-X-1", "断开的", "TX :0", "RX:0"};
    // Index 0 is never written by a test; `at` throws for any box outside 0 to 4.
    std::array<QString, 5> edits;  // [1]..[4]: Edit1..Edit4
    bool bevelLowered = false;
    QString encoding;
    LineEnding ending = LineEnding::None;
    bool loggingShown = false;
    struct FileQuestion {
        QString caption, suggested, filter;
    };
    std::vector<FileQuestion> asked;  // every file dialog, in order (an open dialog suggests its folder)
    QStringList answers;              // the paths the user picks, in order; none left: cancelled

    void appendRecText(const QString& chunk) override
    {
        rec += chunk;
        appends << chunk;
    }
    bool recAtLineStart() const override { return rec.isEmpty() || rec.endsWith(QLatin1Char('\n')); }
    // In `rec` and `appends` as shown, with the break it may take.
    void appendRecStamp(const QString& stamp) override
    {
        // A break is put in only when the open line has text: rec "abc" plus stamp "[t]" becomes
        // "abc\n[t]", while an empty rec or one ending in '\n' gets just "[t]".
        const QString shown = (recAtLineStart() ? QString() : QStringLiteral("\n")) + stamp;
        rec += shown;
        appends << shown;
    }
    // Counts rows as a memo of fixed width would wrap them.
    int recRowCount() const override
    {
        // An empty memo is zero rows, while an empty line inside text is one.
        if (rec.isEmpty())
            return 0;
        int rows = 0;
        for (const QString& line : rec.split(QLatin1Char('\n')))
            rows += line.isEmpty() ? 1 : static_cast<int>((line.size() + wrapWidth - 1) / wrapWidth);
        return rows;
    }
    void clearRec() override
    {
        rec.clear();
        ++recClears;
    }
    void scrollRecToEnd() override { ++scrolls; }
    QString trttText() const override { return trtt; }
    void clearTrtt() override { trtt.clear(); }
    bool recHexChecked() const override { return recHex; }
    bool autoClrChecked() const override { return autoClr; }
    bool recTimeChecked() const override { return recTime; }
    void setRecTimeChecked(bool checked) override { recTime = checked; }
    bool trttHexChecked() const override { return trttHex; }
    bool autoTrttChecked() const override { return autoTrtt; }
    void setAutoTrttChecked(bool checked) override { autoTrtt = checked; }
    void setAutoTrttEnabled(bool enabled) override { autoTrttEnabled = enabled; }
    bool recordChecked() const override { return record; }
    QString periodText() const override { return period; }
    void setPeriodText(const QString& text) override { period = text; }
    void setPeriodInvalid(bool invalid, const QString& reason) override { periodMarks.emplace_back(invalid, reason); }
    QString encodingName() const override { return encoding; }
    void setEncodingName(const QString& name) override { encoding = name; }
    LineEnding lineEnding() const override { return ending; }
    void setLineEnding(LineEnding e) override { ending = e; }
    void setLogging(bool on) override { loggingShown = on; }
    QString chooseSaveFile(const QString& caption, const QString& suggested, const QString& filter) override
    {
        asked.push_back({caption, suggested, filter});
        // Answers are used front first; when none are left, the empty string stands for a
        // cancelled dialog.
        return answers.empty() ? QString() : answers.takeFirst();
    }
    std::function<void()> whileChoosing;  // runs while a file dialog is up (timers tick meanwhile)
    QString chooseOpenFile(const QString& caption, const QString& folder, const QString& filter) override
    {
        asked.push_back({caption, folder, filter});
        // Runs after the question is recorded and before an answer is taken, so timers can tick
        // while the dialog is up.
        if (whileChoosing)
            whileChoosing();
        return answers.empty() ? QString() : answers.takeFirst();
    }
    void setButton1Caption(const QString& caption) override { button1 = caption; }
    void setManulTrttCaption(const QString& caption) override { manulTrtt = caption; }
    void setStatusPanel(int panel, const QString& text) override { panels.at(static_cast<std::size_t>(panel)) = text; }
    void setTestEditText(int box, const QString& text) override { edits.at(static_cast<std::size_t>(box)) = text; }
    void setTestBevelLowered(bool lowered) override { bevelLowered = lowered; }
};

inline std::vector<std::uint8_t> bytesOf(std::string_view s)
{
    return {s.begin(), s.end()};
}

inline QByteArray asArray(const std::vector<std::uint8_t>& v)
{
    // Views the bytes as chars; the QByteArray constructor copies them.
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Members are built in declaration order, so the device, dialogs, language, timers, views,
// settings and clock all exist before `link` and `term`, which take references to them.
struct Station {
    FakeOpener opener;
    // The one fake device, named COM1, that the link opens.
    std::shared_ptr<FakeDevice> dev = opener.add(QStringLiteral("COM1"));
    RecordingDialogs dialogs;
    Language lang;
    FakeTimers timers;
    FakeLinkView linkView;
    FakeTerminalView view;
    TempSettings settingsFile;
    FakeClock clock;
    SerialLink link{opener, dialogs, lang, linkView, linkView};
    Terminal term{link, dialogs, lang, timers, view, settingsFile.settings, clock};

    explicit Station(bool english = false, bool open = true)
    {
        // Set in the constructor body, after `link` and `term` are built, so anything they read
        // while being constructed sees Language's default.
        lang.IsEnglish = english ? 1 : 0;
        if (open)
            openPort();
    }
    void openPort()
    {
        link.OpenChosenPort();
        // Forgets the purges made while opening, so a test sees only purges that come later.
        dev->purges.clear();
    }
    // Queues bytes on the device; nothing is read until a `Timer_RecDataTimer` poll.
    void arrive(std::string_view s) { dev->rx.insert(dev->rx.end(), s.begin(), s.end()); }
    void arrive(const std::vector<std::uint8_t>& v) { dev->rx.insert(dev->rx.end(), v.begin(), v.end()); }
    // What the window does on a user's change of Check_AutoTrtt.
    void clickAutoTrtt(bool checked)
    {
        // The box holds its new state before the handler runs, as it would in the window.
        view.autoTrtt = checked;
        term.Check_AutoTrttClick();
    }
    bool trttTimerOn() const { return timers.timerOn(TimerId::TrttData); }
    // What the window does when the user picks an encoding.
    void chooseEncoding(const QString& name)
    {
        // The combo shows the new name before the change handler runs.
        view.encoding = name;
        term.Combo_EncodingChange();
    }
};

} // namespace rt::test
