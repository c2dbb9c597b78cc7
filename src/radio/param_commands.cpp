// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/param_commands.h"

#include "core/dialogs.h"
#include "core/language.h"
#include "core/settings.h"
#include "radio/engine.h"
#include "serial/link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace rt {

namespace {

const QString FolderKey = QStringLiteral("radio/paramFolder");  // where the last parameter file went or came from

// A parameter file is a few hundred bytes; anything much larger was chosen by mistake.
constexpr qint64 LargestFile = 1024 * 1024;

std::optional<std::uint8_t> Selected(int index, int items)
{
    if (index < 0 || index >= items)
        return std::nullopt;
    return static_cast<std::uint8_t>(index);
}

} // namespace

std::optional<RadioParameters> ParametersFromWindow(const ParamFields& fields)
{
    const ParamView& v = fields.view();
    RadioParameters p;
    if (const int channel = fields.ChannelValue(); channel >= 0)
        p.channel = static_cast<std::uint8_t>(channel);
    if (const int air = fields.AirRateValue(); air >= 0)
        p.airRateCode = static_cast<std::uint8_t>(air);
    p.serialRate = Selected(v.comboRadioSerBaudIndex(), static_cast<int>(BaudTable.size()));
    p.parity = Selected(v.comboRadioParityIndex(), 3);

    const QString id = v.editIdText();
    if (const std::optional<RadioIdBytes> typed = ParseId(id))
        p.identity = typed;
    else if (fields.IdUntouchedSinceShown())
        p.identity = fields.ShownId;
    else if (!id.isEmpty())
        return std::nullopt;

    if (const QString model = v.editModelVerText(); !model.isEmpty()) {
        p.model = model;
        p.modelCode = fields.RadioModel;
        p.radioVersion = fields.RadioVersion;
    }
    return p;
}

void ShowParameters(ParamFields& fields, const RadioParameters& p)
{
    ParamView& v = fields.view();
    if (p.channel)
        fields.ShowChannel(*p.channel);
    if (p.airRateCode)
        fields.ShowAirRate(*p.airRateCode);
    if (p.serialRate)
        v.selectComboRadioSerBaud(*p.serialRate);
    if (p.parity)
        v.selectComboRadioParity(*p.parity);
    if (p.identity) {
        v.setEditIdText(IdText(*p.identity));
        // Even where it reads as the radio's own: the file's identity is the one to send.
        fields.ForgetShownId();
    }
}

ParamFileCommands::ParamFileCommands(ParamFields& fields, const ProgrammingEngine& engine, ParamFileView& files,
                                     EngineView& engineView, DialogService& dialogs, const Language& lang,
                                     Settings& settings)
    : fields_(fields),
      engine_(engine),
      files_(files),
      engineView_(engineView),
      dialogs_(dialogs),
      lang_(lang),
      settings_(settings)
{
}

bool ParamFileCommands::engineBusy()
{
    if (!engine_.running())
        return false;
    showPair(dialogs_, lang_,
             MessageForm::plain(QStringLiteral("The radio is being read or written: save or load the parameters once "
                                               "that has ended.")),
             MessageForm::plain(QStringLiteral("正在读写电台,请在结束后再保存或载入参数。")));
    return true;
}

void ParamFileCommands::SaveParams_MClick()
{
    if (engineBusy())
        return;
    const QString captionEn = QStringLiteral("Save parameters");
    const QString captionZh = QStringLiteral("保存参数");
    const std::optional<RadioParameters> p = ParametersFromWindow(fields_);
    if (!p) {
        showPair(dialogs_, lang_, MessageForm::boxed(QStringLiteral("Please input a 6-digit ID"), captionEn),
                 MessageForm::boxed(QStringLiteral("请输入6位ID码"), captionZh));
        return;
    }
    const QString id = p->identity ? IdText(*p->identity) : QString();
    const QString name = IsSixDigitId(id) ? QStringLiteral("radio-%1.json").arg(id) : QStringLiteral("radio.json");
    const QString folder = settings_.text(FolderKey, QDir::homePath());
    const QString path = files_.chooseSaveFile(lang_.pick(captionEn, captionZh), QDir(folder).filePath(name),
                                               lang_.pick(QStringLiteral("Parameter files (*.json);;All files (*)"),
                                                          QStringLiteral("参数文件 (*.json);;所有文件 (*)")));
    if (path.isEmpty())
        return;
    settings_.setText(FolderKey, QFileInfo(path).absolutePath());

    const QByteArray text = WriteParameterFile(*p);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return;
    const QString shown = QDir::toNativeSeparators(path);
    showPair(dialogs_, lang_,
             MessageForm::boxed(QStringLiteral("The parameters could not be saved to %1.").arg(shown), captionEn),
             MessageForm::boxed(QStringLiteral("无法把参数保存到 %1。").arg(shown), captionZh), file.errorString());
}

void ParamFileCommands::LoadParams_MClick()
{
    if (engineBusy())
        return;
    const QString captionEn = QStringLiteral("Load parameters");
    const QString captionZh = QStringLiteral("载入参数");
    const QString path = files_.chooseOpenFile(lang_.pick(captionEn, captionZh),
                                               settings_.text(FolderKey, QDir::homePath()),
                                               lang_.pick(QStringLiteral("Parameter files (*.json);;All files (*)"),
                                                          QStringLiteral("参数文件 (*.json);;所有文件 (*)")));
    if (path.isEmpty())
        return;
    settings_.setText(FolderKey, QFileInfo(path).absolutePath());

    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    QFile file(path);
    // Only a plain file: a device or a pipe could block the window or never end.
    QString reason;
    QByteArray bytes;
    if (!info.exists())
        reason = lang_.pick(QStringLiteral("The file does not exist."), QStringLiteral("文件不存在。"));
    else if (!info.isFile())
        reason = lang_.pick(QStringLiteral("It is not a plain file."), QStringLiteral("这不是普通文件。"));
    else if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else if (bytes = file.read(LargestFile + 1); bytes.size() > LargestFile)
        reason = lang_.pick(QStringLiteral("It is larger than 1 MiB, far larger than a parameter file."),
                            QStringLiteral("文件大于 1 MiB,远大于参数文件。"));
    if (!reason.isEmpty()) {
        showPair(dialogs_, lang_,
                 MessageForm::boxed(QStringLiteral("%1 cannot be read: nothing was changed.").arg(shown), captionEn),
                 MessageForm::boxed(QStringLiteral("无法读取 %1,参数没有改变。").arg(shown), captionZh), reason);
        return;
    }

    const ParameterFileResult read = ReadParameterFile(bytes, lang_);
    if (!read.parameters) {
        showPair(dialogs_, lang_,
                 MessageForm::boxed(QStringLiteral("The parameters of %1 were not loaded: nothing was changed.").arg(shown),
                                    captionEn),
                 MessageForm::boxed(QStringLiteral("未载入 %1 中的参数,参数没有改变。").arg(shown), captionZh),
                 read.error);
        return;
    }
    ShowParameters(fields_, *read.parameters);
    // Write is open as after a read: a list the window leaves empty keeps the radio's own value.
    engineView_.enableWriteCommands();
}

} // namespace rt
