// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/com_names.h"

#include "serial/serial_port.h"

#include <algorithm>
#include <map>

namespace rt {

namespace {

// Gives COM1 up to COM<last> in order, and an empty list when last is below 1.
QStringList numbered(int last)
{
    QStringList names;
    for (int n = 1; n <= last; ++n)
        names << QStringLiteral("COM%1").arg(n);
    return names;
}

// Names without a number sort after every numbered one.
int orderOf(const QString& name)
{
    const int n = ComNumber(name);
    // Unnumbered names get 256, one past the highest port number, so they sort after every real
    // port.
    return n > 0 ? n : HighestComNumber + 1;
}

} // namespace

int ComNumber(const QString& name)
{
    // Between 4 and 6 characters means "COM" plus one to three digits. A leading zero is refused,
    // so "COM07" gives 0, as does "COM256", which passes the digit loop but is past 255.
    if (name.size() < 4 || name.size() > 6 || !name.startsWith(QLatin1String("COM")) || name.at(3) == u'0')
        return 0;
    int n = 0;
    for (qsizetype i = 3; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c - u'0');
    }
    return n <= HighestComNumber ? n : 0;
}

void SortByNumber(QStringList& names)
{
    // A stable sort keeps unnumbered names, which all share order 256, in the order they came.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return orderOf(a) < orderOf(b); });
}

void InsertByNumber(QStringList& names, const QString& name)
{
    if (names.contains(name))
        return;
    // Requires `names` to be in number order already. upper_bound puts the new name after any with
    // the same order, so an unnumbered name goes to the end.
    const auto at = std::upper_bound(names.begin(), names.end(), name,
                                     [](const QString& a, const QString& b) { return orderOf(a) < orderOf(b); });
    names.insert(at, name);
}

std::vector<WinPortEntry> MergePortSources(const std::vector<std::vector<WinPortEntry>>& sources)
{
    // The map keeps one entry per number and hands them back in ascending order. For each field,
    // the first source with a non-empty value wins.
    std::map<int, WinPortEntry> byNumber;
    for (const std::vector<WinPortEntry>& source : sources) {
        for (const WinPortEntry& e : source) {
            const int n = ComNumber(e.name);
            if (n == 0)
                continue;
            WinPortEntry& merged = byNumber[n];
            if (merged.name.isEmpty())
                merged.name = e.name;
            if (merged.device.isEmpty())
                merged.device = e.device;
            if (merged.description.isEmpty())
                merged.description = e.description;
        }
    }
    std::vector<WinPortEntry> ports;
    ports.reserve(byNumber.size());
    for (auto& [n, e] : byNumber)
        ports.push_back(std::move(e));
    return ports;
}

QString ShownBeside(const WinPortEntry& entry)
{
    const QString suffix = QStringLiteral(" (") + entry.name + QLatin1Char(')');
    QString text = entry.description;
    if (text.endsWith(suffix) && text.size() > suffix.size())
        text.chop(suffix.size());
    return text.isEmpty() ? entry.device : text;
}

QStringList ProbeOrder(PortOpener& opener)
{
    // The probe stops at COM8, while LookedAtNames also takes in COM9. Both use the system's list
    // when the opener has one.
    return opener.systemNames() ? opener.presentNames() : numbered(8);
}

QStringList LookedAtNames(PortOpener& opener)
{
    return opener.systemNames() ? opener.presentNames() : numbered(9);
}

} // namespace rt
