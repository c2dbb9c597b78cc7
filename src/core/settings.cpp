#include "core/settings.h"

#include <QSettings>

namespace rt {

Settings::Settings()
    : store_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("radiotool"),
                                         QStringLiteral("radiotool")))
{
}

Settings::Settings(const QString& path) : store_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

Settings::~Settings() = default;

bool Settings::flag(const QString& key, bool fallback) const { return store_->value(key, fallback).toBool(); }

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
