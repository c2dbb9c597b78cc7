// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/serial_port.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace rt::test {

// What a fake device holds; it outlives the port objects opened on it, so tests can look at it.
struct FakeDevice {
    LineSettings settings{9600, 0x1, 8, 0, 0};  // a device's own attributes (bit 0 of Flags: binary mode)
    bool refuseSettings = false;
    bool isGone = false;
    bool isOpen = false;
    std::uint32_t pendingErrors = 0;
    LineErrorCounts pendingCounts;  // what a driver that counts errors says at the next poll
    std::vector<std::uint8_t> rx;  // bytes waiting to be read by the program
    std::vector<std::uint8_t> tx;  // everything the program wrote
    // Room in the output buffer for writeSome, taken by what it accepts; a test gives more as the
    // line would drain it. Plain writes do not use it.
    std::size_t txRoom = SIZE_MAX;
    std::uint32_t txHeld = 0;  // of what it took, bytes still in its output buffer; a TX purge drops them
    int writeSomeCalls = 0;
    std::vector<std::uint32_t> purges;
    std::vector<LineSettings> applied;  // every successful setSettings
    int opens = 0;
};

class FakePort : public SerialPort {
public:
    explicit FakePort(std::shared_ptr<FakeDevice> device);
    ~FakePort() override;
    bool getSettings(LineSettings& out) override;
    bool setSettings(const LineSettings& in) override;
    void purge(std::uint32_t mask) override;
    bool poll(std::uint32_t& errors, CommStatus& status) override;
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t write(const std::uint8_t* data, std::size_t n) override;
    std::size_t writeSome(const std::uint8_t* data, std::size_t n) override;
    bool gone() const override { return device_->isGone; }

private:
    std::shared_ptr<FakeDevice> device_;
};

// Maps "COMn" to fake devices; a name without a device, or one already open, fails to open.
class FakeOpener : public PortOpener {
public:
    std::map<QString, std::shared_ptr<FakeDevice>> devices;
    std::map<QString, OpenFailure> refusals;  // names that fail to open for these reasons
    std::vector<QString> attempts;
    std::map<QString, QString> adapters;  // what tells each name's adapter; the name itself where unset
    std::map<QString, QString> deviceNames;  // the device a name stands for ("ttyUSB0"); none: no device named

    std::shared_ptr<FakeDevice> add(const QString& name)
    {
        auto d = std::make_shared<FakeDevice>();
        devices[name] = d;
        return d;
    }
    OpenResult open(const QString& name) override;
    QString describe(const QString& name) override;
    QString adapterKey(const QString& name) override
    {
        const auto it = adapters.find(name);
        return it == adapters.end() ? name : it->second;
    }
    QString deviceName(const QString& name) override
    {
        const auto it = deviceNames.find(name);
        return it == deviceNames.end() ? QString() : it->second;
    }
};

} // namespace rt::test
