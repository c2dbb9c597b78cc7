#pragma once
#include <QString>
#include <memory>

class QSettings;

namespace rt {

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
