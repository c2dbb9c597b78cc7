// SPDX-License-Identifier: GPL-3.0-or-later
// radiotool-cli: the radio's parameters from a terminal or a script, with the window's engine.
#include "cli/command.h"
#include "cli/run.h"
#include "cli/session.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Usage is answered before anything else exists; nothing is opened for it.
    const rt::cli::ParsedCommandLine parsed = rt::cli::ParseCommandLine(rt::ArgumentList(argc, argv));
    if (!parsed.request) {
        rt::PrintCommandLineAnswer(parsed.answer);
        return parsed.answer.status.value_or(rt::cli::BadUsage);
    }
    QCoreApplication app(argc, argv);
    const rt::Language lang = rt::cli::LocaleLanguage();
    return rt::cli::Run(*parsed.request, rt::cli::Places{}, lang, stdout, stderr);
}
