// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings.h"

#include <QSettings>

namespace rt {

std::optional<bool> parseFlag(QStringView text)
{
    static constexpr struct {
        const char* word;
        bool value;
    } Words[] = {{"true", true}, {"false", false}, {"yes", true}, {"no", false},
                 {"on", true},   {"off", false},   {"1", true},     {"0", false}};
    const QStringView word = text.trimmed();
    for (const auto& w : Words)
        if (word.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0)
            return w.value;
    return std::nullopt;
}

Settings::Settings()
    : store_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("radiotool"),
                                         QStringLiteral("radiotool")))
{
}

Settings::Settings(const QString& path) : store_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

Settings::~Settings() = default;

bool Settings::flag(const QString& key, bool fallback) const
{
    // A value typed by hand comes back as text; one the program set in this run may still be a bool.
    const QVariant value = store_->value(key);
    if (!value.isValid())
        return fallback;
    return parseFlag(value.toString()).value_or(fallback);
}

void Settings::setFlag(const QString& key, bool value)
{
    store_->setValue(key, value);
    sync();
}

QString Settings::text(const QString& key, const QString& fallback) const
{
    return store_->value(key, fallback).toString();
}

void Settings::setText(const QString& key, const QString& value)
{
    store_->setValue(key, value);
    sync();
}

void Settings::sync() { store_->sync(); }

} // namespace rt
