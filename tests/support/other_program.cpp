// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/other_program.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Passed to posix_spawnp, so the child gets this process's environment.
extern char** environ;

namespace rt::test {

OtherProgram::OtherProgram(const std::vector<std::string>& argv, const QString& input)
{
    std::vector<char*> args;
    // The pointers point into argv's strings, which outlive the spawn; the array must end in a
    // null pointer.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray path = QFile::encodeName(input);
    // With input, descriptor 0 of the child is opened read-only on that file before the program
    // starts; O_NOCTTY keeps a terminal from becoming its controlling terminal.
    if (!input.isEmpty())
        posix_spawn_file_actions_addopen(&actions, 0, path.constData(), O_RDONLY | O_NOCTTY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    // On a failed spawn pid_ stays -1, so ok() is false and the destructor does nothing.
    if (pid_ <= 0)
        return;
    // The spawn may return before the program runs: wait until /proc names it.
    const QByteArray program = QFileInfo(QString::fromStdString(argv.front())).fileName().toLocal8Bit().left(15);
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid_));
    // After 5 s the constructor returns anyway, without reporting the timeout.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (comm.open(QIODevice::ReadOnly)) {
            const bool named = comm.readAll().trimmed() == program;
            comm.close();
            if (named)
                break;
        }
        QThread::msleep(1);
    }
}

OtherProgram::~OtherProgram()
{
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void OtherProgram::waitEnd()
{
    if (pid_ > 0 && !ended_)
        ::waitpid(pid_, nullptr, 0);
    // Set even when there was no process, so the destructor never signals an id that may since
    // belong to another process.
    ended_ = true;
}

} // namespace rt::test
