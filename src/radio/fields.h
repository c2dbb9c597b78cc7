#pragma once
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rt {

class SerialLink;

// The parameter controls of the main window, as the radio fields need them. Combo indices are the
// selected index, -1 when nothing is selected; selecting an index outside the list selects nothing.
class ParamView {
public:
    virtual ~ParamView() = default;
    virtual QString editIdText() const = 0;               // EditID, the raw edit text
    virtual void setEditIdText(const QString& text) = 0;
    virtual QString editModelVerText() const = 0;         // EditModelVer
    virtual void setEditModelVerText(const QString& text) = 0;
    virtual int comboChnnIndex() const = 0;               // ComboChnn: "NO.01" .. "NO.08"
    virtual void selectComboChnn(int index) = 0;
    virtual int comboAirBaudIndex() const = 0;            // ComboAirBaud: 19200 .. 1200 (5 items)
    virtual void selectComboAirBaud(int index) = 0;
    virtual int comboRadioSerBaudIndex() const = 0;       // ComboRadioSerBaud: 19200 .. 300 (7 items)
    virtual void selectComboRadioSerBaud(int index) = 0;
    virtual int comboRadioParityIndex() const = 0;        // ComboRadioParity: none, odd, even
    virtual void selectComboRadioParity(int index) = 0;
    virtual QString statusPanel0() const = 0;             // StatusBar1 panel 0: the model text
};

// Model codes the read sequence accepts.
bool IsReadableModel(std::uint8_t model);

// True when the text is exactly six decimal digits, the only identity a write may send.
bool IsSixDigitId(const QString& text);

// The stored radio values and the mapping between replies, controls and write frames.
class ParamFields {
public:
    ParamFields(ParamView& view, const SerialLink& link);

    ParamView& view() { return view_; }

    // Stored radio values, 0 at start; a read overwrites them step by step.
    std::uint8_t RadioModel = 0;
    std::uint8_t RadioVersion = 0;
    std::uint8_t RadioAirRate = 0;
    std::uint8_t RadioChannel = 0;
    std::array<std::uint8_t, 3> RadioId{};

    // Checks and stores the reply of read step 0..3; false when it is not accepted.
    bool DecodeReadReply(int step, const std::uint8_t* bytes, std::size_t count);
    // Copies the stored values into the controls (end of a successful read).
    void ShowReadValues();
    // Fills write step 0..3 from the controls; `buffer` holds the step's template and has room for the
    // whole frame. Appends the checksum. False when the frame cannot be built (then nothing may be sent).
    bool EncodeWriteStep(int step, std::span<std::uint8_t> buffer);

private:
    ParamView& view_;
    const SerialLink& link_;
};

} // namespace rt
