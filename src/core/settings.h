// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

class QSettings;

namespace rt {

// A yes-or-no value as the settings file holds it: "true" or "false" as the program writes it, and
// yes/no, on/off, 1/0 as people type it by hand; any case, blanks around it allowed. Nothing for
// anything else, the empty text included.
std::optional<bool> parseFlag(QStringView text);

// What a user chooses and expects back next time, kept in one settings file. The program uses the
// user's own file; tests point it at a temporary one.
class Settings {
public:
    // The user's settings file of this program.
    Settings();
    // An INI file at `path` (created when first written).
    explicit Settings(const QString& path);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // `fallback` also when the value is not a yes or a no (see parseFlag).
    bool flag(const QString& key, bool fallback) const;
    void setFlag(const QString& key, bool value);
    QString text(const QString& key, const QString& fallback = {}) const;
    void setText(const QString& key, const QString& value);
    // Written to the file now, not only when the program ends (it may end by a crash or an unplug).
    void sync();

private:
    std::unique_ptr<QSettings> store_;
};

} // namespace rt
