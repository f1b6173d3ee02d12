// The Secret Service behind the key slots (libsecret). One secret per slot,
// found by the attribute "slot"; the key itself goes nowhere but the service.

#include <cstdlib>

#include <libsecret/secret.h>

#include "net/src/keys/keys.h"

namespace palvoro::keys {
namespace {

struct Schema {
  SecretSchema* schema;
  explicit Schema(const std::string& name)
      : schema(secret_schema_new(name.c_str(), SECRET_SCHEMA_NONE, "slot", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr)) {}
  ~Schema() { secret_schema_unref(schema); }
};

Error store_error(const char* what, GError* error) {
  std::string text = std::string("the system keyring could not ") + what;
  if (error && error->message) text += std::string(": ") + error->message;
  if (error) g_error_free(error);
  return Error(std::move(text));
}

}  // namespace

SecretServiceKeyStore::SecretServiceKeyStore(std::string schema) : schema_(std::move(schema)) {}

bool SecretServiceKeyStore::available() {
  // Without a session bus there is nobody to ask, and libsecret would try to
  // start one of its own.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return false;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service) {
    if (error) g_error_free(error);
    return false;
  }
  Schema probe("org.palvoro.Palvoro.Probe");
  gchar* found = secret_password_lookup_sync(probe.schema, nullptr, &error, "slot", "probe", nullptr);
  if (found) secret_password_free(found);
  g_object_unref(service);
  if (error) {
    g_error_free(error);
    return false;
  }
  return true;
}

Result<std::optional<std::string>> SecretServiceKeyStore::get(std::string_view slot) {
  Schema s(schema_);
  GError* error = nullptr;
  const std::string name(slot);
  gchar* found = secret_password_lookup_sync(s.schema, nullptr, &error, "slot", name.c_str(), nullptr);
  if (error) {
    if (found) secret_password_free(found);
    return tl::unexpected(store_error("read the key", error));
  }
  if (!found) return std::optional<std::string>();
  std::optional<std::string> key{std::string(found)};
  secret_password_free(found);
  return key;
}

Status SecretServiceKeyStore::set(std::string_view slot, std::string_view key) {
  Schema s(schema_);
  GError* error = nullptr;
  const std::string name(slot), value(key), label = "Palvoro: " + name;
  const gboolean stored = secret_password_store_sync(s.schema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                     value.c_str(), nullptr, &error, "slot", name.c_str(), nullptr);
  if (!stored || error) return tl::unexpected(store_error("store the key", error));
  return ok();
}

Status SecretServiceKeyStore::clear(std::string_view slot) {
  Schema s(schema_);
  GError* error = nullptr;
  const std::string name(slot);
  secret_password_clear_sync(s.schema, nullptr, &error, "slot", name.c_str(), nullptr);
  if (error) return tl::unexpected(store_error("remove the key", error));
  return ok();
}

}  // namespace palvoro::keys
