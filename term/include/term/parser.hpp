#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A DEC-style escape-sequence parser for a UTF-8 byte stream (the state machine of the VT500 series, with
// UTF-8 in the ground state). Every count and string it keeps is bounded, so no input can make it grow.
namespace term {

// The parameters of one control sequence: at most MAX values in all, each parameter its value followed by
// its colon-separated subparameters. Values saturate at 65535; an empty parameter reads as 0.
class CsiParams {
  public:
    static constexpr std::size_t MAX = 32;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The value and subparameters of parameter i.
    std::span<const std::uint16_t> operator[](std::size_t i) const {
        return {values_.data() + starts_[i], values_.data() + starts_[i + 1]};
    }
    // The first value of parameter i, or 0 when there is no such parameter.
    std::uint16_t first(std::size_t i) const { return i < count_ ? values_[starts_[i]] : 0; }

    void clear() {
        count_ = 0;
        used_ = 0;
        starts_[0] = 0;
    }
    // Adds a value as a new parameter (false when full).
    bool push_parameter(std::uint16_t value);
    // Adds a value as a subparameter of the last parameter (false when full).
    bool push_subparameter(std::uint16_t value);

  private:
    std::array<std::uint16_t, MAX> values_{};
    std::array<std::uint8_t, MAX + 1> starts_{};
    std::size_t count_ = 0;
    std::size_t used_ = 0;
};

// What the parser hands on. DCS, SOS, PM and APC strings are swallowed whole.
class ParserHandler {
  public:
    virtual ~ParserHandler() = default;
    virtual void print(char32_t c) = 0;
    // A run of printable ASCII (0x20 to 0x7E); handlers may take it faster than one print at a time.
    virtual void print_ascii(std::string_view run) {
        for (char c : run)
            print(static_cast<unsigned char>(c));
    }
    virtual void execute(std::uint8_t byte) = 0;
    virtual void csi_dispatch(const CsiParams& params, std::span<const std::uint8_t> intermediates, bool overflow,
                              char final_char) = 0;
    virtual void esc_dispatch(std::span<const std::uint8_t> intermediates, bool overflow, std::uint8_t final_byte) = 0;
    // The string split at semicolons (at most MAX_OSC_PARAMS; the last one keeps any further semicolons).
    virtual void osc_dispatch(std::span<const std::string_view> params, bool bell_terminated) = 0;
};

class Parser {
  public:
    static constexpr std::size_t MAX_INTERMEDIATES = 2;
    static constexpr std::size_t MAX_OSC_BYTES = 1024;
    static constexpr std::size_t MAX_OSC_PARAMS = 16;

    void advance(ParserHandler& handler, std::span<const std::uint8_t> bytes);
    void advance(ParserHandler& handler, std::string_view bytes) {
        advance(handler, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }

  private:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        DcsEntry,
        DcsPassthrough, // parameters, intermediates and data alike: swallowed until the string ends
        OscString,
        IgnoredString, // SOS, PM, APC
    };

    void ground_byte(ParserHandler& handler, std::uint8_t byte);
    void utf8_byte(ParserHandler& handler, std::uint8_t byte);
    void flush_broken_utf8(ParserHandler& handler);
    void anywhere(ParserHandler& handler, std::uint8_t byte);
    void escape_byte(ParserHandler& handler, std::uint8_t byte);
    void csi_byte(ParserHandler& handler, std::uint8_t byte);
    void osc_byte(ParserHandler& handler, std::uint8_t byte);
    void enter_escape();
    void enter_csi();
    void collect(std::uint8_t byte);
    void param_digit(std::uint8_t digit);
    void param_separator(bool subparameter);
    void dispatch_csi(ParserHandler& handler, std::uint8_t final_byte);
    void dispatch_osc(ParserHandler& handler, bool bell);

    State state_ = State::Ground;
    // UTF-8 in progress: the scalar so far, bytes still expected, and the allowed range of the next byte
    // (which rules out overlong forms, surrogates and values past U+10FFFF).
    char32_t utf8_value_ = 0;
    std::uint8_t utf8_remaining_ = 0;
    std::uint8_t utf8_low_ = 0x80, utf8_high_ = 0xBF;

    std::array<std::uint8_t, MAX_INTERMEDIATES> intermediates_{};
    std::uint8_t intermediate_count_ = 0;
    bool overflow_ = false;
    CsiParams params_;
    std::uint32_t current_param_ = 0;
    bool current_is_subparameter_ = false; // the value being read follows a colon

    std::string osc_;
    bool osc_overflow_ = false;
};

} // namespace term
