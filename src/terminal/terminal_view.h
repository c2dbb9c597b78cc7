// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace rt {

// What ends each text send, after its last line (lines are separated by CR LF in any case).
enum class LineEnding { None, Cr, Lf, CrLf };

// What the terminal and the error-rate test need of the main window: the controls of GroupBox2,
// status panels 4 and 5, and the controls of Panel2. The window implements it and forwards the
// controls' events to Terminal's handlers.
//
// Setters called by the terminal must not call back into it: a change of Check_AutoTrtt made through
// setAutoTrttChecked() is followed by the terminal's own Check_AutoTrttClick(). Only a change made by
// the user is forwarded by the window.
class TerminalView {
public:
    virtual ~TerminalView() = default;

    // Memo_Rec. The chunk goes at the very end of what the memo holds, with no separator; '\n' is the
    // only line break in it. The memo is never set whole, so a poll costs the size of its chunk.
    virtual void appendRecText(const QString& chunk) = 0;
    // Whether Memo_Rec is empty or what it holds ends with a line break.
    virtual bool recAtLineStart() const = 0;
    // Starts a line with a receive time, after a break of its own unless the memo is at a line start.
    // Neither that break nor the stamp is received data: copies of the memo leave both out.
    virtual void appendRecStamp(const QString& stamp) = 0;
    // Rows as displayed: a wrapped line counts as several rows.
    virtual int recRowCount() const = 0;
    virtual void clearRec() = 0;
    virtual void scrollRecToEnd() = 0;

    // Memo_Trtt: its whole text, lines separated by '\n'.
    virtual QString trttText() const = 0;
    virtual void clearTrtt() = 0;

    virtual bool recHexChecked() const = 0;   // Check_RecHex
    virtual bool autoClrChecked() const = 0;  // Check_AutoClr
    virtual bool recTimeChecked() const = 0;  // Check_RecTime
    // Shows the terminal's choice; not forwarded as a change.
    virtual void setRecTimeChecked(bool checked) = 0;
    virtual bool trttHexChecked() const = 0;  // Check_TrttHex
    virtual bool autoTrttChecked() const = 0; // Check_AutoTrtt
    virtual void setAutoTrttChecked(bool checked) = 0;
    virtual void setAutoTrttEnabled(bool enabled) = 0;
    virtual bool recordChecked() const = 0;   // CheckTrtt ("RECORD")

    // Edit_TrttPerio.
    virtual QString periodText() const = 0;
    virtual void setPeriodText(const QString& text) = 0;
    // Marks the field as not holding a usable period (red frame, `reason` as its tooltip) or clears
    // the mark. Called only when the state or the reason changes.
    virtual void setPeriodInvalid(bool invalid, const QString& reason) = 0;

    // Combo_Encoding: the name of the encoding chosen for text ("UTF-8", "GB18030"). The setter shows
    // the terminal's choice and is not forwarded as a change.
    virtual QString encodingName() const = 0;
    virtual void setEncodingName(const QString& name) = 0;
    // The line-ending items of the menu; the setter is not forwarded as a change either.
    virtual LineEnding lineEnding() const = 0;
    virtual void setLineEnding(LineEnding ending) = 0;
    // The session log's menu items: start offered while it is off, stop while it is on.
    virtual void setLogging(bool on) = 0;
    // Asks the user for a file to write: `suggested` is the path offered first, `filter` the file types
    // in the form "Log files (*.log);;All files (*)". Empty when the user cancels.
    virtual QString chooseSaveFile(const QString& caption, const QString& suggested, const QString& filter) = 0;
    // Asks the user for a file to read, starting in `folder`; empty when the user cancels.
    virtual QString chooseOpenFile(const QString& caption, const QString& folder, const QString& filter) = 0;

    virtual void setButton1Caption(const QString& caption) = 0;
    // Button_ManulTrtt: "Manual Send", or a stop while queued output drains.
    virtual void setManulTrttCaption(const QString& caption) = 0;
    // StatusBar1; the terminal writes panels 4 and 5 only (panel 4 holds the progress of a file going out).
    virtual void setStatusPanel(int panel, const QString& text) = 0;

    // Panel2: Edit1..Edit4 by number (1..4), and the inner bevel of PanelTrttTest.
    virtual void setTestEditText(int box, const QString& text) = 0;
    virtual void setTestBevelLowered(bool lowered) = 0;
};

} // namespace rt
