// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstdint>

namespace rt {

// The language of the run: 0 Chinese (at start), 1 English. Written once by the language window.
struct Language {
    std::uint8_t IsEnglish = 0;

    // Picks the form of a message pair for the language in force right now.
    QString pick(const QString& english, const QString& chinese) const
    {
        return IsEnglish == 1 ? english : chinese;
    }
};

} // namespace rt
