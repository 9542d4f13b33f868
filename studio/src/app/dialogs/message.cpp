/*
 * Defines Message's special members out of line, so code including the header calls these instead
 * of generating its own.
 */
#include <studio/app/dialogs/message.hpp>

namespace studio::app::dialogs {

Message::Message() = default;
Message::Message(const Message& other) = default;
Message::Message(Message&& other) noexcept = default;
Message& Message::operator=(const Message& other) = default;
Message& Message::operator=(Message&& other) noexcept = default;
Message::~Message() = default;

} // namespace studio::app::dialogs
