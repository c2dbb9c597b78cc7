// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <span>

class QWidget;

namespace rt {

struct Language;

// The windows whose texts follow the language.
enum class CaptionWindow { Form1, Serial_Form, AboutBox, FormManual, FormProgress, LinkMonitor };

enum class CaptionProperty {
    Caption,      // window title, group box title, label/button/check box text, menu or menu item text
    Hint,         // tooltip of a toolbar button, also its accessible name (the button shows only a glyph)
    Items,        // combo box: clear, append the '\n'-separated items, select `index` (-1 selects nothing)
    StatusPanel,  // text of status panel `index` of the bar named `object`
    AccessibleName,  // what assistive technology calls a control that shows no caption of its own
    CaptionSuffix,   // appended to a window's title as it stands
};

struct CaptionEntry {
    CaptionWindow window;
    const char* object;  // objectName; the window's own name stands for the window itself
    CaptionProperty property;
    const char* text;    // UTF-8
    int index = 0;
};

std::span<const CaptionEntry> EnglishCaptions();
std::span<const CaptionEntry> ChineseCaptions();
// What the demo adds after the language's captions: its main window's title says the radio is simulated.
std::span<const CaptionEntry> SimulatedRadioCaptions(const Language& lang);

struct CaptionTargets {
    QWidget* form1;
    QWidget* serialForm;
    QWidget* aboutBox;
    QWidget* formManual = nullptr;
    QWidget* formProgress = nullptr;
    QWidget* linkMonitor = nullptr;  // null where the link monitor is not built: its entries are passed over
};

// Writes the entries top to bottom. An entry whose object does not exist is a programming error.
void ApplyCaptions(std::span<const CaptionEntry> entries, const CaptionTargets& targets);

// The table of the language in force: English when IsEnglish is 1, Chinese otherwise.
void ApplyLanguageCaptions(const Language& lang, const CaptionTargets& targets);

} // namespace rt
