// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's "Save parameters..." and "Load parameters...": the parameter controls to a
// parameter file and back. Loading sends nothing; a write then sends what the controls hold.
#include "radio/fields.h"
#include "radio/param_file.h"

#include <QString>
#include <optional>

namespace rt {

struct Language;
class DialogService;
class EngineView;
class ProgrammingEngine;
class Settings;

// The parameters the controls hold, as a file keeps them: a list with no selection and an empty EditID
// are left out, and so the radio keeps its own value when the file is applied. An identity that is not
// six digits is kept only while EditID still holds what the read showed (the file then leaves it out).
// The model and versions come along when a read showed a model. Nothing when EditID holds typed text
// that is not six digits: no file could hold it.
std::optional<RadioParameters> ParametersFromWindow(const ParamFields& fields);

// Puts what `p` names into the controls; the others stay as they are. The model and versions are
// the radio's and are not shown. An identity counts as typed: the next write sends it as it is.
void ShowParameters(ParamFields& fields, const RadioParameters& p);

// The file dialogs the commands ask (the main window's).
class ParamFileView {
public:
    virtual ~ParamFileView() = default;
    // Empty when the user cancels.
    virtual QString chooseSaveFile(const QString& caption, const QString& suggested, const QString& filter) = 0;
    virtual QString chooseOpenFile(const QString& caption, const QString& folder, const QString& filter) = 0;
};

class ParamFileCommands {
public:
    ParamFileCommands(ParamFields& fields, const ProgrammingEngine& engine, ParamFileView& files,
                      EngineView& engineView, DialogService& dialogs, const Language& lang, Settings& settings);

    void SaveParams_MClick();
    void LoadParams_MClick();

private:
    // While the engine reads or writes, the controls are its own: says so and gives true.
    bool engineBusy();

    ParamFields& fields_;
    const ProgrammingEngine& engine_;
    ParamFileView& files_;
    EngineView& engineView_;
    DialogService& dialogs_;
    const Language& lang_;
    Settings& settings_;
};

} // namespace rt
