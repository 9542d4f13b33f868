#include "theme/toml_bounds.hpp"

#include <fmt/format.h>

namespace core::theme::detail {
namespace {

// Scans like a TOML lexer only as far as needed: strings and comments are skipped whole, so only dots
// and brackets of the file's structure are counted. A float or a date has one dot, so a run of more
// dots than a key may have between two structural characters can only be a key or a table header.
class BoundsScan {
  public:
    explicit BoundsScan(std::string_view text) : text_(text) {}

    std::optional<std::string> run() {
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == '#') {
                skip_to_line_end();
                continue;
            }
            if (c == '"' || c == '\'') {
                skip_string(c);
                continue;
            }
            ++i_;
            if (c == '\n') {
                ++line_;
                dots_ = 0;
            } else if (c == '.') {
                if (++dots_ >= max_key_parts) {
                    return fmt::format("line {}: a key or table name has more than {} parts", line_, max_key_parts);
                }
            } else if (c == '[' || c == '{') {
                dots_ = 0;
                if (++depth_ > max_nesting) {
                    return fmt::format("line {}: tables and lists nest more than {} deep", line_, max_nesting);
                }
            } else if (c == ']' || c == '}') {
                dots_ = 0;
                depth_ -= depth_ > 0 ? 1 : 0;
            } else if (c == '=' || c == ',') {
                dots_ = 0;
            }
        }
        return std::nullopt;
    }

  private:
    void skip_to_line_end() {
        while (i_ < text_.size() && text_[i_] != '\n') {
            ++i_;
        }
    }

    void skip_string(char quote) {
        const bool multi_line = text_.substr(i_, 3) == std::string(3, quote);
        i_ += multi_line ? 3 : 1;
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == '\\' && quote == '"') {
                if (i_ + 1 < text_.size() && text_[i_ + 1] == '\n') {
                    ++line_;
                }
                i_ += 2;
                continue;
            }
            if (c == '\n') {
                if (!multi_line) {
                    return; // unterminated: the parser reports it
                }
                ++line_;
            }
            if (c == quote && (!multi_line || text_.substr(i_, 3) == std::string(3, quote))) {
                i_ += multi_line ? 3 : 1;
                return;
            }
            ++i_;
        }
    }

    std::string_view text_;
    std::size_t i_ = 0;
    std::size_t line_ = 1;
    std::size_t dots_ = 0;
    std::size_t depth_ = 0;
};

} // namespace

std::optional<std::string> beyond_toml_bounds(std::string_view text) {
    if (text.size() > max_theme_bytes) {
        return fmt::format("the file is larger than {} KiB", max_theme_bytes / 1024);
    }
    return BoundsScan(text).run();
}

} // namespace core::theme::detail
