// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/remembered.h"

#include "app/placement.h"
#include "core/settings.h"
#include "serial/com_names.h"
#include "serial/link.h"
#include "serial/link_view.h"

#include <QRect>
#include <QStringList>
#include <QWidget>
#include <array>

namespace rt {

namespace {

const QString LanguageKey = QStringLiteral("language/english");
const QString PortKey = QStringLiteral("portDialog/port");
const QString RateKey = QStringLiteral("portDialog/rate");
const QString ParityKey = QStringLiteral("portDialog/parity");
const QString AdapterKey = QStringLiteral("portDialog/adapter");
const QString PlaceKey = QStringLiteral("mainWindow/place");
const QString MaximizedKey = QStringLiteral("mainWindow/maximized");

// The parity list's items by index, as the line-settings summary writes them; the same in both
// languages, although the list shows words in Chinese.
constexpr std::array<const char*, 3> ParityLetters{"N", "O", "E"};

// The port as its name: COM1 ... COM9 for the designed items (the empty ninth is COM9), the system's
// COM1 ... COM255 on Windows; empty for none.
QString portText(const QString& name) { return ComNumber(name) > 0 ? name : QString(); }

QString rateText(int index)
{
    return index >= 0 && index < static_cast<int>(BaudTable.size()) ? QString::fromLatin1(BaudTable[index].text)
                                                                      : QString();
}

int rateIndex(const QString& text)
{
    for (std::size_t i = 0; i < BaudTable.size(); ++i)
        if (text == QLatin1String(BaudTable[i].text))
            return static_cast<int>(i);
    return -1;
}

QString parityText(int index)
{
    return index >= 0 && index < static_cast<int>(ParityLetters.size()) ? QString::fromLatin1(ParityLetters[index])
                                                                          : QString();
}

int parityIndex(const QString& text)
{
    for (std::size_t i = 0; i < ParityLetters.size(); ++i)
        if (text == QLatin1String(ParityLetters[i]))
            return static_cast<int>(i);
    return -1;
}

// "x,y,width,height": the window's normal place and size, without its frame.
QString placeText(const QRect& r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool parsePlace(const QString& text, QRect& out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    std::array<int, 4> v{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    if (v[2] <= 0 || v[3] <= 0)
        return false;
    out = QRect(v[0], v[1], v[2], v[3]);
    return true;
}

} // namespace

void RememberLanguage(Settings& settings, bool english) { settings.setFlag(LanguageKey, english); }

bool LastLanguageEnglish(const Settings& settings) { return settings.flag(LanguageKey, false); }

void RememberPortChoice(Settings& settings, const PortDialogView& dialog)
{
    settings.setText(PortKey, portText(dialog.portFieldName()));
    settings.setText(RateKey, rateText(dialog.baudFieldIndex()));
    settings.setText(ParityKey, parityText(dialog.parityFieldIndex()));
}

void SelectLastPortChoice(const Settings& settings, PortDialogView& dialog)
{
    if (const QString port = portText(settings.text(PortKey)); !port.isEmpty())
        dialog.selectPortName(port);
    if (const int i = rateIndex(settings.text(RateKey)); i >= 0)
        dialog.selectBaudField(i);
    if (const int i = parityIndex(settings.text(ParityKey)); i >= 0)
        dialog.selectParityField(i);
}

void RememberOpenedAdapter(Settings& settings, const QString& adapter)
{
    if (adapter.isEmpty() || settings.text(AdapterKey) == adapter)
        return;
    settings.setText(AdapterKey, adapter);
    // Now: the run may end by an unplug or a crash.
    settings.sync();
}

QString LastOpenedAdapter(const Settings& settings) { return settings.text(AdapterKey); }

namespace {

// One key an adapter; its identity may hold '/', which would make groups of it.
QString foundAtKey(const QString& adapter)
{
    return QStringLiteral("foundAt/") + QString::fromLatin1(adapter.toUtf8().toPercentEncoding());
}

} // namespace

std::optional<SerialChoice> RememberedFoundAt::recall(const QString& adapter) const
{
    if (adapter.isEmpty())
        return std::nullopt;
    // "1200 E"; anything else (edited by hand, from another version) is as if nothing were kept.
    const QStringList parts = settings_.text(foundAtKey(adapter)).split(QLatin1Char(' '));
    if (parts.size() != 2)
        return std::nullopt;
    const int rate = rateIndex(parts[0]);
    const int parity = parityIndex(parts[1]);
    if (rate < 0 || parity < 0)
        return std::nullopt;
    return SerialChoice{static_cast<std::uint8_t>(rate), static_cast<std::uint8_t>(parity)};
}

void RememberedFoundAt::remember(const QString& adapter, SerialChoice at)
{
    if (adapter.isEmpty())
        return;
    const QString text = rateText(at.baudIdx) + QLatin1Char(' ') + parityText(at.parityIdx);
    if (settings_.text(foundAtKey(adapter)) == text)
        return;
    settings_.setText(foundAtKey(adapter), text);
    settings_.sync();
}

void RememberMainWindowPlace(Settings& settings, const QWidget& window)
{
    // A maximized window keeps its normal place for when it is restored.
    settings.setText(PlaceKey, placeText(window.normalGeometry()));
    settings.setFlag(MaximizedKey, window.isMaximized());
}

bool RestoreMainWindowPlace(const Settings& settings, QWidget& window)
{
    QRect place;
    if (!parsePlace(settings.text(PlaceKey), place))
        return false;
    const QRect geometry(place.topLeft(), place.size().expandedTo(window.minimumSize()));
    if (!LiesOnAScreen(geometry))
        return false;
    window.setGeometry(geometry);
    if (settings.flag(MaximizedKey, false))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

} // namespace rt
