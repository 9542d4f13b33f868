/*
 * Keeps secrets in the desktop's Secret Service through libsecret, each addressed by a service and
 * an account. The find, store and remove functions first fetch the table of bound functions,
 * passing on the failure if there is none, and then make one synchronous call that blocks until it
 * is answered. A GError from that call goes to failure_from, which sorts it into Unavailable or
 * Refused and frees it. A missing item is no failure: find gives an empty optional for it.
 */
#include "core/platform/keychain.hpp"

#include "on_demand_library.hpp"

#include <core/try.hpp>

#include <libsecret/secret.h>

#include <optional>

namespace core::platform::keychain {

namespace {

// The libsecret and GLib functions the store uses, from libsecret loaded on the first use.
struct Secret {
    decltype(&secret_password_lookup_binary_sync) lookup = nullptr;
    decltype(&secret_password_store_binary_sync) store = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_value_new) value_new = nullptr;
    decltype(&secret_value_get) value_get = nullptr;
    decltype(&secret_value_unref) value_unref = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&g_io_error_quark) io_error_quark = nullptr;
    decltype(&g_dbus_error_quark) dbus_error_quark = nullptr;
};

// The outcome of the first call is kept, failure included, so a library that could not be loaded
// is not tried again in this process.
std::expected<const Secret*, Failure> libsecret() {
    const Secret* api =
        on_demand_functions<Secret>("libsecret-1.so.0", [](const OnDemandLibrary& library, Secret& found) {
            // The chain stops at the first name that cannot be bound, and that makes the whole
            // table unavailable. Callers can therefore use each pointer without a null check.
            return library.bind(found.lookup, "secret_password_lookup_binary_sync") &&
                   library.bind(found.store, "secret_password_store_binary_sync") &&
                   library.bind(found.clear, "secret_password_clear_sync") &&
                   library.bind(found.value_new, "secret_value_new") &&
                   library.bind(found.value_get, "secret_value_get") &&
                   library.bind(found.value_unref, "secret_value_unref") &&
                   library.bind(found.error_free, "g_error_free") &&
                   library.bind(found.io_error_quark, "g_io_error_quark") &&
                   library.bind(found.dbus_error_quark, "g_dbus_error_quark");
        });
    if (api == nullptr)
        return std::unexpected(Failure{Failure::Kind::Unavailable, "libsecret could not be loaded"});
    return api;
}

// Static storage keeps the returned pointer valid for the whole process. The attribute names here
// must match those that the calls below pass.
const SecretSchema* schema() {
    // Items are matched on their attributes only, so items made by other tools with the same attributes count
    // too.
    static const SecretSchema value = {"com.tamlorelabs.Password",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

// Takes over the error and frees it, so a caller must not use it afterwards. The error must not be
// null, since its domain is read at once.
Failure failure_from(const Secret& api, GError* error) {
    Failure failure;
    // Errors of the bus itself mean nothing answers; the Secret Service's own errors are refusals.
    const bool unavailable =
        error->domain == api.io_error_quark() ||
        (error->domain == api.dbus_error_quark() &&
         (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
          error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND ||
          error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED));
    // A bus on which nobody offers the service reports SERVICE_UNKNOWN, which gives Unavailable; a
    // bus code not listed above, such as G_DBUS_ERROR_ACCESS_DENIED, gives Refused.
    failure.kind = unavailable ? Failure::Kind::Unavailable : Failure::Kind::Refused;
    // Read before the error is freed, because the text belongs to it.
    failure.reason = error->message != nullptr ? error->message : "unknown error";
    api.error_free(error);
    return failure;
}

} // namespace

std::expected<std::optional<std::string>, Failure> find(std::string_view service, std::string_view account) {
    const Secret* api = TAMLORE_TRY(libsecret());
    // A string_view need not end in a zero byte, which the C call relies on, so both are copied
    // into strings that live until it returns.
    const std::string service_text(service), account_text(account);
    GError* error = nullptr;
    // The attributes are variadic name and value pairs; the closing null ends the list, and
    // without it the call would read past its arguments.
    SecretValue* value = api->lookup(schema(), nullptr, &error, "service", service_text.c_str(), "account",
                                     account_text.c_str(), nullptr);
    // Tested before the value, because a null value without an error means that no item matched.
    if (error != nullptr)
        return std::unexpected(failure_from(*api, error));
    if (value == nullptr)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = api->value_get(value, &length);
    // Building from the length keeps zero bytes inside the secret, and the copy must come before
    // the unref, since the bytes belong to the value.
    std::string found(bytes, length);
    api->value_unref(value);
    return found;
}

std::expected<void, Failure> store(std::string_view service, std::string_view account, std::string_view label,
                                   std::string_view secret) {
    const Secret* api = TAMLORE_TRY(libsecret());
    const std::string service_text(service), account_text(account), label_text(label);
    SecretValue* value = api->value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    // An item already stored with the same service and account is updated, not duplicated.
    const gboolean stored = api->store(schema(), SECRET_COLLECTION_DEFAULT, label_text.c_str(), value, nullptr, &error,
                                       "service", service_text.c_str(), "account", account_text.c_str(), nullptr);
    // Released before the checks, so success and both failure paths drop the reference exactly
    // once.
    api->value_unref(value);
    if (error != nullptr)
        return std::unexpected(failure_from(*api, error));
    if (!stored)
        return std::unexpected(Failure{Failure::Kind::Refused, "the item was not stored"});
    return {};
}

std::expected<void, Failure> remove(std::string_view service, std::string_view account) {
    const Secret* api = TAMLORE_TRY(libsecret());
    const std::string service_text(service), account_text(account);
    GError* error = nullptr;
    // The returned boolean is ignored: clearing an item that does not exist sets no error, so it
    // counts as success.
    api->clear(schema(), nullptr, &error, "service", service_text.c_str(), "account", account_text.c_str(), nullptr);
    if (error != nullptr)
        return std::unexpected(failure_from(*api, error));
    return {};
}

} // namespace core::platform::keychain
