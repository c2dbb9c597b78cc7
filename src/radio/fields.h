// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
    // ComboChnn and ComboAirBaud hold, after their designed items, at most one more item: a value the
    // radio reported that the designed items do not hold, so that it is shown and written back as it
    // is. -1 removes the item; the getters give -1 when there is none.
    virtual void setChnnExtra(int channel) = 0;
    virtual int chnnExtra() const = 0;
    virtual void setAirBaudExtra(int airRate) = 0;
    virtual int airBaudExtra() const = 0;
};

inline constexpr int ChnnItems = 8;     // "NO.01" .. "NO.08"
inline constexpr int AirBaudItems = 5;  // "19200" .. "1200"

// The text of an extra ComboChnn item: "NO.00", "NO.09", "NO.200".
QString ChannelItemText(int channel);

// Model codes the read sequence accepts.
bool IsReadableModel(std::uint8_t model);

// True when the text is exactly six decimal digits, the only identity a write may send.
bool IsSixDigitId(const QString& text);

using RadioIdBytes = std::array<std::uint8_t, 3>;
// The identity as the window shows it: two hexadecimal digits a byte, so BCD bytes 12 34 56 read
// "123456" and a byte that is not two decimal digits shows as it is ("1A"), never as invented digits.
QString IdText(const RadioIdBytes& id);
// The three bytes of a six-digit identity; nothing when the text is not six decimal digits.
std::optional<RadioIdBytes> ParseId(const QString& text);

// A serial rate index (0 = 19200 .. 6 = 300) and a parity (0 none, 1 odd, 2 even).
struct SerialChoice {
    std::uint8_t baudIdx = 1;
    std::uint8_t parityIdx = 0;
    bool operator==(const SerialChoice&) const = default;
};
// The radio's serial-rate code of write step 3, and back.
std::uint8_t SerialCode(SerialChoice choice);
SerialChoice SerialFromCode(std::uint8_t code);

// The stored radio values and the mapping between replies, controls and write frames.
class ParamFields {
public:
    ParamFields(ParamView& view, const SerialLink& link);

    ParamView& view() { return view_; }
    const ParamView& view() const { return view_; }

    // Stored radio values, 0 at start; a read overwrites them step by step.
    std::uint8_t RadioModel = 0;
    std::uint8_t RadioVersion = 0;
    std::uint8_t RadioAirRate = 0;
    std::uint8_t RadioChannel = 0;
    RadioIdBytes RadioId{};

    // The radio's present air rate and channel where the window holds none, as the write found them
    // on the radio; cleared when a write starts. The write keeps them instead of inventing a value.
    std::optional<std::uint8_t> KeptAirRate;
    std::optional<std::uint8_t> KeptChannel;

    // The radio the window's values come from: the identity the last successful read showed (or the
    // last successful write sent) and the text EditID had then. None before the first.
    std::optional<RadioIdBytes> ShownId;
    QString ShownIdText;
    // True when EditID still holds what the read showed: the user has not typed an identity since.
    bool IdUntouchedSinceShown() const { return ShownId.has_value() && view_.editIdText() == ShownIdText; }
    void NoteShownId(const RadioIdBytes& id);
    // EditID now holds an identity that no radio showed (a parameter file gave it): it counts as typed,
    // so a write sends it as it is, until a read or write shows a radio's identity again.
    void ForgetShownId();
    // The identity a write sends: the six digits EditID holds, or, while it holds what the read showed,
    // exactly the bytes the radio held (also where they are not decimal digits). None otherwise.
    std::optional<RadioIdBytes> IdToWrite() const;

    // The values the window holds; -1 where it holds none.
    int AirRateValue() const;
    int ChannelValue() const;
    // The serial rate and parity lists; where one has no selection, what the link uses now, which is
    // where the radio answered. Write step 3 sends exactly this and the port follows exactly this.
    SerialChoice SerialValue() const;

    // Checks and stores the reply of read step 0..3; false when it is not accepted.
    bool DecodeReadReply(int step, const std::uint8_t* bytes, std::size_t count);
    // Copies the stored values into the controls (end of a successful read).
    void ShowReadValues();
    // Selects a channel or an air-rate code in its list; a value the designed items do not hold
    // becomes the list's extra item.
    void ShowChannel(std::uint8_t channel);
    void ShowAirRate(std::uint8_t airRate);
    // Fills write step 0..3 from the controls; `buffer` holds the step's template and has room for the
    // whole frame. Appends the checksum. False when the frame cannot be built (then nothing may be sent):
    // no identity to write (IdToWrite), or an air rate or channel neither the window nor the radio gave.
    bool EncodeWriteStep(int step, std::span<std::uint8_t> buffer);

private:
    ParamView& view_;
    const SerialLink& link_;
};

} // namespace rt
