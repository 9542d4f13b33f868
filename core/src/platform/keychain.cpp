#include "core/platform/keychain.hpp"

#include <libsecret/secret.h>

namespace core::platform::keychain {

namespace {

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

Failure failure_from(GError* error) {
    Failure failure;
    // Errors of the bus itself mean nothing answers; the Secret Service's own errors are refusals.
    const bool unavailable =
        error->domain == G_IO_ERROR ||
        (error->domain == G_DBUS_ERROR &&
         (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
          error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND ||
          error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED));
    failure.kind = unavailable ? Failure::Kind::Unavailable : Failure::Kind::Refused;
    failure.reason = error->message != nullptr ? error->message : "unknown error";
    g_error_free(error);
    return failure;
}

} // namespace

std::expected<std::optional<std::string>, Failure> find(std::string_view service, std::string_view account) {
    const std::string service_text(service), account_text(account);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service_text.c_str(),
                                                            "account", account_text.c_str(), nullptr);
    if (error != nullptr)
        return std::unexpected(failure_from(error));
    if (value == nullptr)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    return secret;
}

std::expected<void, Failure> store(std::string_view service, std::string_view account, std::string_view label,
                                   std::string_view secret) {
    const std::string service_text(service), account_text(account), label_text(label);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label_text.c_str(),
                                                              value, nullptr, &error, "service", service_text.c_str(),
                                                              "account", account_text.c_str(), nullptr);
    secret_value_unref(value);
    if (error != nullptr)
        return std::unexpected(failure_from(error));
    if (!stored)
        return std::unexpected(Failure{Failure::Kind::Refused, "the item was not stored"});
    return {};
}

std::expected<void, Failure> remove(std::string_view service, std::string_view account) {
    const std::string service_text(service), account_text(account);
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service_text.c_str(), "account",
                               account_text.c_str(), nullptr);
    if (error != nullptr)
        return std::unexpected(failure_from(error));
    return {};
}

} // namespace core::platform::keychain
