/*
 * Keeps each thread's full name in thread-local storage, while the system gets its first 15 bytes,
 * Linux's limit without the terminator.
 */
#include <core/thread_name.hpp>

#include <pthread.h>

namespace core {

namespace {
thread_local std::string full_name;
}

void name_this_thread(std::string_view name) {
    full_name = name;
    const std::string system_name(name.substr(0, 15));
    (void)pthread_setname_np(pthread_self(), system_name.c_str());
}

const std::string& this_thread_name() {
    return full_name;
}

} // namespace core
