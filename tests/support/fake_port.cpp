// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_port.h"

#include <algorithm>

namespace rt::test {

// Marks the shared device open, so FakeOpener refuses a second open of the same name until this
// port is destroyed; opens counts every open.
FakePort::FakePort(std::shared_ptr<FakeDevice> device) : device_(std::move(device))
{
    device_->isOpen = true;
    ++device_->opens;
}

FakePort::~FakePort() { device_->isOpen = false; }

// The settings are copied even when the device has gone, but the call then reports failure.
bool FakePort::getSettings(LineSettings& out)
{
    out = device_->settings;
    return !device_->isGone;
}

// On refusal or a gone device nothing is stored, so applied grows only on success.
bool FakePort::setSettings(const LineSettings& in)
{
    if (device_->refuseSettings || device_->isGone)
        return false;
    device_->settings = in;
    device_->applied.push_back(in);
    return true;
}

// Every mask is logged, but only the clear bits change state: PURGE_TXCLEAR | PURGE_TXABORT zeroes
// txHeld and leaves rx as it was.
void FakePort::purge(std::uint32_t mask)
{
    device_->purges.push_back(mask);
    if (mask & PURGE_RXCLEAR)
        device_->rx.clear();
    if (mask & PURGE_TXCLEAR)
        device_->txHeld = 0;
}

// Errors and counts are handed out once: each poll resets them, so the next poll reports 0 until a
// test sets them again.
bool FakePort::poll(std::uint32_t& errors, CommStatus& status)
{
    if (device_->isGone)
        return false;
    errors = device_->pendingErrors;
    device_->pendingErrors = 0;
    status.counted = device_->pendingCounts;
    device_->pendingCounts = {};
    status.cbInQue = static_cast<std::uint32_t>(device_->rx.size());
    status.cbOutQue = device_->txHeld;
    return true;
}

std::size_t FakePort::read(std::uint8_t* buffer, std::size_t n)
{
    if (device_->isGone)
        return 0;
    // Takes at most what is waiting, from the front: with 4 bytes in rx and n = 3 it returns 3 and
    // leaves the fourth.
    n = std::min(n, device_->rx.size());
    std::copy_n(device_->rx.begin(), n, buffer);
    device_->rx.erase(device_->rx.begin(), device_->rx.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

std::size_t FakePort::write(const std::uint8_t* data, std::size_t n)
{
    if (device_->isGone)
        return 0;
    device_->tx.insert(device_->tx.end(), data, data + n);
    return n;
}

std::size_t FakePort::writeSome(const std::uint8_t* data, std::size_t n)
{
    // Counted before the gone check, so calls on a gone device also show in writeSomeCalls.
    ++device_->writeSomeCalls;
    if (device_->isGone)
        return 0;
    // With txRoom 2 and n 5 it takes 2 and leaves txRoom 0, so later calls return 0 until the test
    // adds room.
    n = std::min(n, device_->txRoom);
    device_->txRoom -= n;
    device_->tx.insert(device_->tx.end(), data, data + n);
    return n;
}

OpenResult FakeOpener::open(const QString& name)
{
    // Every attempt is recorded first; then a refusal wins even over a listed device, then a
    // missing name, then a device already open.
    attempts.push_back(name);
    if (auto refused = refusals.find(name); refused != refusals.end())
        return {nullptr, QStringLiteral("refused"), refused->second};
    auto it = devices.find(name);
    if (it == devices.end())
        return {nullptr, QStringLiteral("No such file or directory")};
    if (it->second->isOpen)
        return {nullptr, QStringLiteral("Device or resource busy")};
    return {std::make_unique<FakePort>(it->second), {}};
}

QString FakeOpener::describe(const QString& name)
{
    // Names without a device give an empty QString.
    return devices.count(name) ? QStringLiteral("fake:") + name : QString();
}

} // namespace rt::test
