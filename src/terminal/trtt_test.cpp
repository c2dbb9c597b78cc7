// SPDX-License-Identifier: GPL-3.0-or-later
// The error-rate test: a recording station sends Memo_Trtt periodically and judges what comes back;
// an answering station returns whatever it gathered once the line has gone quiet.
#include "core/dialogs.h"
#include "core/language.h"
#include "serial/link.h"
#include "terminal/terminal.h"
#include "terminal/terminal_view.h"

#include <algorithm>
#include <cmath>

namespace rt {

QString FormatRate(float rate)
{
    // Fixed four decimals by integer rounding, so exact halves round away from zero on every platform.
    const double scaled = std::round(static_cast<double>(rate) * 10000.0);
    const bool negative = scaled < 0;
    const auto units = static_cast<long long>(std::fabs(scaled));
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(units / 10000)
        .arg(units % 10000, 4, 10, QLatin1Char('0'));
}

void Terminal::PanelTrttTestClick()
{
    if (TrttTestOn == 1) {
        TrttTestOn = 0;
        view_.setTestBevelLowered(false);
        setAutoTrtt(false);
        view_.setAutoTrttEnabled(true);
        return;
    }
    for (int box = 1; box <= 4; ++box)
        view_.setTestEditText(box, QStringLiteral("0"));
    TestSendCnt = TestOkCnt = TestErrCnt = 0;
    if (view_.trttText().isEmpty()) {
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Please input datas")),
                 MessageForm::plain(QStringLiteral("请输入发送字符")));
        return;
    }
    TrttTestOn = 1;
    ++TestRuns;
    TestRoundTripMs = -1;
    TestEchoes = 0;
    testSentAt_ = echoAt_ = {};
    EchoText.clear();
    echoCut_ = false;
    view_.setPeriodText(QStringLiteral("2000"));
    Edit_TrttPerioChange();
    view_.setTestBevelLowered(true);
    view_.setAutoTrttEnabled(false);
    if (view_.recordChecked())
        setAutoTrtt(true);
}

void Terminal::TrttTestCheckEcho()
{
    // Judged against the bytes the send put on the line, as hexadecimal pairs or as text.
    if (!echoCut_ && EchoText == lastSent_) {
        ++TestOkCnt;
        view_.setTestEditText(2, QString::number(TestOkCnt));
    } else if (!EchoText.isEmpty()) {
        ++TestErrCnt;
    }
    view_.setTestEditText(4, QString::number(TestErrCnt));
    view_.setTestEditText(1, QString::number(TestSendCnt));
    // Edit3 changes only when a rate is computed; otherwise it keeps the last rate of this run, or "0".
    if (TestSendCnt != 0 && view_.recordChecked()) {
        TestRate = static_cast<float>(static_cast<double>(TestOkCnt) * 100.0 / TestSendCnt);
        view_.setTestEditText(3, FormatRate(TestRate));
    }
    // The echo judged came back for the send before this one.
    if (TestSendCnt != 0 && !EchoText.isEmpty() && testSentAt_.isValid() && echoAt_.isValid()) {
        TestRoundTripMs = std::max<std::int64_t>(0, testSentAt_.msecsTo(echoAt_));
        ++TestEchoes;
    }
    testSentAt_ = clock_.now();
    echoAt_ = {};
    EchoText.clear();
    echoCut_ = false;
    ++TestSendCnt;
}

// Bounded on a line that never goes quiet: there the answering station returns what it gathers in
// pieces, and the recording station stops keeping what cannot be part of an exact echo.
void Terminal::gatherEcho(const char* bytes, qsizetype n)
{
    if (!view_.recordChecked()) {
        EchoText.append(bytes, n);
        if (EchoText.size() >= EchoHoldMax) {
            const QByteArray echo = EchoText;
            EchoText.clear();
            queueOutput(echo, false);
        }
        return;
    }
    echoAt_ = clock_.now();  // once per received chunk, and only while the test runs
    const qsizetype room = std::max<qsizetype>(0, lastSent_.size() + EchoHoldMax - EchoText.size());
    if (n > room)
        echoCut_ = true;
    EchoText.append(bytes, std::min(n, room));
}

void Terminal::TrttTestIdle()
{
    if (TrttTestOn == 0 || EchoText.isEmpty())
        return;
    if (view_.recordChecked()) {
        TrttTicks = 1000;  // the echo is complete: send (and judge) on the next tick
        return;
    }
    const QByteArray echo = EchoText;
    EchoText.clear();
    echoCut_ = false;
    RecIdleTicks = 0;
    queueOutput(echo, false);
}

} // namespace rt
