/*
 * Turns a terminal's byte stream into calls on a ParserHandler: printed characters, controls, and
 * escape, CSI and OSC sequences. advance() passes bytes by state_ to the function for that state,
 * which gathers what it needs in members and moves state_ on. As the state, the half-read UTF-8
 * character, the parameters and the OSC text are all members, a sequence may be split between two
 * calls at any byte. DCS and the other ignored strings are swallowed without reaching the handler.
 */
#include "term/parser.hpp"

#include <algorithm>

namespace term {

bool CsiParams::push_parameter(std::uint16_t value) {
    if (used_ >= MAX)
        return false;
    values_[used_++] = value;
    ++count_;
    // starts_[count_] is the end of the last parameter and the beginning of the next. After 4:3;1
    // the values are 4, 3, 1, with starts_[1] = 2 and starts_[2] = 3.
    starts_[count_] = static_cast<std::uint8_t>(used_);
    return true;
}

bool CsiParams::push_subparameter(std::uint16_t value) {
    if (count_ == 0)
        return push_parameter(value);
    if (used_ >= MAX)
        return false;
    values_[used_++] = value;
    // count_ stays as it is, so moving the end widens the last parameter by one value.
    starts_[count_] = static_cast<std::uint8_t>(used_);
    return true;
}

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t BEL = 0x07;
constexpr std::uint8_t CAN = 0x18;
constexpr std::uint8_t SUB = 0x1A;
constexpr std::uint8_t DEL = 0x7F;
constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_printable_ascii(std::uint8_t b) {
    return b >= 0x20 && b < DEL;
}

} // namespace

void Parser::advance(ParserHandler& handler, std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // A pending UTF-8 character rules out the fast path: an ASCII byte now breaks it off, and
        // its U+FFFD has to be printed before that byte.
        if (state_ == State::Ground && utf8_remaining_ == 0) {
            // Plain text is most of any stream: hand runs of it over whole.
            std::size_t j = i;
            while (j < n && is_printable_ascii(bytes[j]))
                ++j;
            if (j > i) {
                handler.print_ascii(std::string_view(reinterpret_cast<const char*>(bytes.data() + i), j - i));
                i = j;
                continue;
            }
        }
        const std::uint8_t byte = bytes[i++];
        switch (state_) {
        case State::Ground:
            ground_byte(handler, byte);
            break;
        case State::Escape:
        case State::EscapeIntermediate:
            escape_byte(handler, byte);
            break;
        case State::CsiEntry:
        case State::CsiParam:
        case State::CsiIntermediate:
        case State::CsiIgnore:
            csi_byte(handler, byte);
            break;
        case State::OscString:
            osc_byte(handler, byte);
            break;
        case State::DcsEntry:
        case State::DcsPassthrough:
        case State::IgnoredString:
            // Swallowed to the string terminator; ESC begins it (or another sequence), CAN and SUB cancel.
            if (byte == ESC)
                enter_escape();
            else if (byte == CAN || byte == SUB)
                state_ = State::Ground;
            break;
        }
    }
}

void Parser::ground_byte(ParserHandler& handler, std::uint8_t byte) {
    if (utf8_remaining_ > 0 || byte >= 0x80) {
        utf8_byte(handler, byte);
        return;
    }
    if (byte < 0x20 || byte == DEL) {
        anywhere(handler, byte);
        return;
    }
    // Reached only by way of utf8_byte(), for a printable byte that broke off a character;
    // advance() hands over other printable ASCII in runs.
    handler.print(byte);
}

void Parser::utf8_byte(ParserHandler& handler, std::uint8_t byte) {
    if (utf8_remaining_ > 0) {
        // The lead byte may narrow the range for the second byte; after that one the full 80 to BF
        // applies again. E2 82 AC builds up as 0x02, 0x82, 0x20AC.
        if (byte >= utf8_low_ && byte <= utf8_high_) {
            utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
            utf8_low_ = 0x80;
            utf8_high_ = 0xBF;
            if (--utf8_remaining_ == 0)
                handler.print(utf8_value_);
            return;
        }
        // The sequence broke off: its valid beginning is one U+FFFD and this byte starts afresh.
        flush_broken_utf8(handler);
        if (state_ == State::Ground)
            ground_byte(handler, byte);
        return;
    }
    if (byte < 0xC2 || byte > 0xF4) {
        handler.print(REPLACEMENT); // continuation bytes, C1 bytes, overlong leads and bytes never in UTF-8
        return;
    }
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (byte < 0xE0) {
        utf8_value_ = byte & 0x1F;
        utf8_remaining_ = 1;
    } else if (byte < 0xF0) {
        utf8_value_ = byte & 0x0F;
        utf8_remaining_ = 2;
        // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F a
        // surrogate. ED A0 80 therefore prints three U+FFFD: one for the lead, then one for each
        // stray continuation byte.
        if (byte == 0xE0)
            utf8_low_ = 0xA0;
        if (byte == 0xED)
            utf8_high_ = 0x9F;
    } else {
        utf8_value_ = byte & 0x07;
        utf8_remaining_ = 3;
        // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
        if (byte == 0xF0)
            utf8_low_ = 0x90;
        if (byte == 0xF4)
            utf8_high_ = 0x8F;
    }
}

void Parser::flush_broken_utf8(ParserHandler& handler) {
    if (utf8_remaining_ == 0)
        return;
    // Must be zero before utf8_byte() gives the offending byte to ground_byte(), which would
    // otherwise send it straight back as part of the same character.
    utf8_remaining_ = 0;
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    handler.print(REPLACEMENT);
}

// Controls that act in every state but the strings.
void Parser::anywhere(ParserHandler& handler, std::uint8_t byte) {
    if (byte == ESC) {
        enter_escape();
    } else if (byte == CAN || byte == SUB) {
        state_ = State::Ground;
        handler.execute(byte);
    } else if (byte != DEL) {
        // The state is kept, so a control in the middle of a sequence acts at once and the
        // sequence goes on: ESC [ 3, a line feed, then 1 m executes the line feed and dispatches
        // 31. DEL is dropped.
        handler.execute(byte);
    }
}

// A sequence still under way is abandoned without a dispatch; osc_byte() dispatches its string
// before it calls this.
void Parser::enter_escape() {
    state_ = State::Escape;
    intermediate_count_ = 0;
    overflow_ = false;
}

void Parser::enter_csi() {
    state_ = State::CsiEntry;
    intermediate_count_ = 0;
    overflow_ = false;
    params_.clear();
    current_param_ = 0;
    current_is_subparameter_ = false;
}

// Bytes past the limit are lost, but overflow_ goes along with the dispatch, so the handler can
// tell a cut list from a complete one.
void Parser::collect(std::uint8_t byte) {
    if (intermediate_count_ < MAX_INTERMEDIATES)
        intermediates_[intermediate_count_++] = byte;
    else
        overflow_ = true;
}

void Parser::escape_byte(ParserHandler& handler, std::uint8_t byte) {
    if (byte < 0x20 || byte == DEL) {
        anywhere(handler, byte);
        return;
    }
    if (byte >= 0x80)
        return;
    if (byte < 0x30) {
        collect(byte);
        state_ = State::EscapeIntermediate;
        return;
    }
    // These openers count only directly after ESC. After an intermediate they are plain final
    // bytes: ESC ( P is dispatched and begins no DCS.
    if (state_ == State::Escape) {
        switch (byte) {
        case '[':
            enter_csi();
            return;
        case ']':
            state_ = State::OscString;
            osc_.clear();
            osc_overflow_ = false;
            return;
        case 'P':
            state_ = State::DcsEntry;
            return;
        case 'X':
        case '^':
        case '_':
            state_ = State::IgnoredString;
            return;
        default:
            break;
        }
    }
    state_ = State::Ground;
    handler.esc_dispatch(std::span(intermediates_.data(), intermediate_count_), overflow_, byte);
}

void Parser::param_digit(std::uint8_t digit) {
    // Clamping at each digit keeps the product at 655359 or less, so it cannot overflow, and the
    // cast to 16 bits in param_separator() loses nothing: 99999 becomes 65535.
    current_param_ = std::min<std::uint32_t>(65535, current_param_ * 10 + digit);
}

// A separator stores the value before it and sets the kind of the one after it. In 38:5;1 the
// colon stores 38 as a parameter and marks 5 as its subparameter; the semicolon stores 5 and marks
// 1 as a new parameter. A value without digits is stored as 0.
void Parser::param_separator(bool subparameter) {
    const auto value = static_cast<std::uint16_t>(current_param_);
    const bool stored = current_is_subparameter_ ? params_.push_subparameter(value) : params_.push_parameter(value);
    if (!stored)
        overflow_ = true;
    current_param_ = 0;
    current_is_subparameter_ = subparameter;
}

void Parser::csi_byte(ParserHandler& handler, std::uint8_t byte) {
    if (byte < 0x20 || byte == DEL) {
        anywhere(handler, byte);
        return;
    }
    if (byte >= 0x80)
        return;
    if (state_ == State::CsiIgnore) {
        // The rest of a malformed sequence is swallowed up to its final byte, so that it does not
        // show up as text.
        if (byte >= 0x40)
            state_ = State::Ground;
        return;
    }
    if (byte >= 0x40) {
        dispatch_csi(handler, byte);
        return;
    }
    if (byte < 0x30) { // intermediates
        collect(byte);
        state_ = State::CsiIntermediate;
        return;
    }
    // 0x30 to 0x3F: digits, separators and private markers
    if (state_ == State::CsiIntermediate) {
        // Parameters cannot follow an intermediate, so the whole sequence is given up without a
        // dispatch.
        state_ = State::CsiIgnore;
        return;
    }
    if (byte <= '9') {
        param_digit(byte - '0');
        state_ = State::CsiParam;
    } else if (byte == ';' || byte == ':') {
        param_separator(byte == ':');
        state_ = State::CsiParam;
    } else if (state_ == State::CsiEntry) {
        // The marker shares intermediates_ with real intermediates: ESC [ ? 25 h is dispatched
        // with "?" there and the parameter 25. Anywhere but first, a marker sends the sequence to
        // CsiIgnore.
        collect(byte); // a private marker, ? < = >
        state_ = State::CsiParam;
    } else {
        state_ = State::CsiIgnore;
    }
}

void Parser::dispatch_csi(ParserHandler& handler, std::uint8_t final_byte) {
    // No separator follows the last value, so it is stored here. ESC [ m thus arrives with one
    // parameter, 0, and ESC [ 5 ; H with 5 and 0.
    param_separator(false);
    state_ = State::Ground;
    handler.csi_dispatch(params_, std::span(intermediates_.data(), intermediate_count_), overflow_,
                         static_cast<char>(final_byte));
}

void Parser::osc_byte(ParserHandler& handler, std::uint8_t byte) {
    if (byte == BEL) {
        dispatch_osc(handler, true);
        state_ = State::Ground;
    } else if (byte == ESC) {
        dispatch_osc(handler, false); // ESC \ is the usual terminator; any ESC ends the string
        enter_escape();
    } else if (byte == CAN || byte == SUB) {
        state_ = State::Ground;
    } else if (byte >= 0x20 || byte == '\t') {
        // Bytes from 0x80 up are kept, so UTF-8 text passes through and 0x9C does not end the
        // string. Controls other than tab are left out.
        if (osc_.size() < MAX_OSC_BYTES)
            osc_.push_back(static_cast<char>(byte));
        else
            osc_overflow_ = true;
    }
}

void Parser::dispatch_osc(ParserHandler& handler, bool bell) {
    // A string cut short at the limit would be acted on wrongly (a working folder missing its end), so a
    // string longer than the limit is dropped whole.
    if (osc_overflow_)
        return;
    std::array<std::string_view, MAX_OSC_PARAMS> params;
    std::size_t count = 0;
    // The parameters are views into osc_, which the next OSC string clears; a handler has to copy
    // what it wants to keep.
    std::string_view rest = osc_;
    while (true) {
        const auto semicolon = rest.find(';');
        // The last slot takes all that remains, semicolons included: with room for three, a;b;c;d
        // would give a, b and c;d. An empty string still gives one empty parameter.
        if (semicolon == std::string_view::npos || count + 1 == MAX_OSC_PARAMS) {
            params[count++] = rest;
            break;
        }
        params[count++] = rest.substr(0, semicolon);
        rest.remove_prefix(semicolon + 1);
    }
    handler.osc_dispatch(std::span(params.data(), count), bell);
}

} // namespace term
