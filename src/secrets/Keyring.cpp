/*
 * Keeps passwords in the desktop keyring through libsecret, under a key of service, database and
 * user. Lookup, Store and Remove take the same path: check that the key is UTF-8, start a time
 * limit, open the service, build the attributes, then make one blocking call. One limit spans both
 * the opening and the call, so the given time is a total. A failed Lookup looks just like a
 * missing secret, whereas Store and Remove throw KeyringError with the reason.
 */
#include "secrets/Keyring.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace tolvane::secrets {
namespace {

// The zeroed entry after "user" ends the attribute list that libsecret reads. The schema name is
// matched along with the attributes, so changing it or an attribute name would hide the secrets
// already stored.
const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "tolvane.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"database", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// A call's time limit: its cancellable is cancelled once the time is up, so
// a keyring or a bus that never answers holds nobody.
class TimeLimit {
public:
    explicit TimeLimit(std::chrono::milliseconds time) : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, time] {
            std::unique_lock<std::mutex> hold(mutex_);
            // The predicate is checked before waiting too, so a call that ends before this thread
            // gets the lock is not missed, and a spurious wakeup cancels nothing. Only running out
            // of time with over_ still false cancels.
            if (!ended_.wait_for(hold, time, [this] { return over_; })) g_cancellable_cancel(cancellable_);
        });
    }
    ~TimeLimit() {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            over_ = true;
        }
        ended_.notify_all();
        // Joined before the unref, since the watcher may still be cancelling the object.
        watcher_.join();
        g_object_unref(cancellable_);
    }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;
    GCancellable* Cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    // Started in the constructor's body, once the mutex, condition and flag it uses exist.
    std::thread watcher_;
};

struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Service = std::unique_ptr<SecretService, ObjectRelease>;

struct AttributesRelease {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, AttributesRelease>;

// Takes over error and frees it, so the caller must not use its pointer afterwards. A null error,
// or one without a message, gives otherwise.
std::string Reason(GError* error, const char* otherwise) {
    std::string why = error && error->message ? error->message : otherwise;
    g_clear_error(&error);
    return why;
}

// Given an explicit length, the check also fails on a zero byte, so the c_str() calls in
// AttributesOf can't cut a name short and match another key.
bool IsText(const SecretKey& key) {
    for (const std::string* s : {&key.service, &key.database, &key.user})
        if (!g_utf8_validate(s->data(), static_cast<gssize>(s->size()), nullptr)) return false;
    return true;
}

Attributes AttributesOf(const SecretKey& key) {
    return Attributes(secret_attributes_build(Schema(), "service", key.service.c_str(), "database",
                                              key.database.c_str(), "user", key.user.c_str(), nullptr));
}

// The Secret Service with a session open for secrets, or nothing with the
// reason in `why`.
Service OpenService(GCancellable* cancellable, std::string& why) {
    // Checked first so that GLib is not left to look for, or try to launch, a bus of its own.
    if (!Keyring::SessionBusNamed()) {
        why = "no desktop session bus is at hand";
        return nullptr;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (!bus) {
        why = Reason(error, "the session bus can't be reached");
        return nullptr;
    }
    // By default a process that loses its session bus is ended: a keyring
    // going away must not end the program.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    Service service(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, &error));
    g_object_unref(bus);  // the service holds the bus as long as it needs it
    if (!service) why = Reason(error, "no keyring answers on the session bus");
    return service;
}

}  // namespace

// Brings spellings of one user name to one key: " ana " and "ANA" both give ANA, while "Ana"
// written with its double quotes keeps quotes and case. Only a to z are raised, so the bytes of
// other UTF-8 letters stay intact. The database is taken exactly as given.
SecretKey DatabasePasswordKey(std::string_view database, std::string_view user) {
    while (!user.empty() && user.front() == ' ') user.remove_prefix(1);
    while (!user.empty() && user.back() == ' ') user.remove_suffix(1);
    std::string name(user);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
    if (!quoted)
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return {std::string(kDatabasePassword), std::string(database), name};
}

// A non-empty address is accepted without trying it; otherwise a socket named "bus" must exist in
// the runtime directory.
bool Keyring::SessionBusNamed() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat socket {};
    return stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode);
}

std::optional<std::string> Keyring::Lookup(const SecretKey& key, std::chrono::milliseconds time) {
    if (!IsText(key)) return std::nullopt;
    // Declared before the service, so it is destroyed after it and the cancellable outlives its
    // users.
    const TimeLimit limit(time);
    std::string why;
    const Service service = OpenService(limit.Cancellable(), why);
    if (!service) return std::nullopt;
    const Attributes attributes = AttributesOf(key);
    GError* error = nullptr;
    // Without SECRET_SEARCH_UNLOCK: a locked collection is passed over, never
    // prompted for.
    GList* items = secret_service_search_sync(service.get(), Schema(), attributes.get(), SECRET_SEARCH_LOAD_SECRETS,
                                              limit.Cancellable(), &error);
    g_clear_error(&error);
    std::optional<std::string> secret;
    for (GList* item = items; item && !secret; item = item->next) {
        SecretValue* value = secret_item_get_secret(SECRET_ITEM(item->data));
        // An item whose secret was not loaded, such as one in a locked collection, gives null
        // here.
        if (!value) continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        // Copied by length, so a secret with zero bytes comes back whole.
        secret = std::string(bytes, length);
        secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    return secret;
}

void Keyring::Store(const SecretKey& key, std::string_view secret, std::string_view label,
                    std::chrono::milliseconds time) {
    if (!IsText(key)) throw KeyringError("the keyring keeps secrets under names in UTF-8 only");
    const TimeLimit limit(time);
    std::string why;
    const Service service = OpenService(limit.Cancellable(), why);
    if (!service) throw KeyringError("the password can't be kept in the keyring: " + why);
    const Attributes attributes = AttributesOf(key);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    // A string_view need not end in a zero byte, which libsecret expects of the label.
    const std::string text(label);
    const gboolean stored = secret_service_store_sync(service.get(), Schema(), attributes.get(),
                                                      SECRET_COLLECTION_DEFAULT, text.c_str(), value,
                                                      limit.Cancellable(), &error);
    // Released before the check, so the throw can't leak it.
    secret_value_unref(value);
    if (!stored) throw KeyringError("the keyring didn't keep the password: " + Reason(error, "it refused"));
}

bool Keyring::Remove(const SecretKey& key, std::chrono::milliseconds time) {
    // Store refuses such a key, so there is nothing of its making to remove.
    if (!IsText(key)) return false;
    const TimeLimit limit(time);
    std::string why;
    const Service service = OpenService(limit.Cancellable(), why);
    if (!service) throw KeyringError("the keyring can't be reached: " + why);
    const Attributes attributes = AttributesOf(key);
    GError* error = nullptr;
    const gboolean removed =
        secret_service_clear_sync(service.get(), Schema(), attributes.get(), limit.Cancellable(), &error);
    // The error decides, not the result: false without an error just means that nothing matched.
    if (error) throw KeyringError("the keyring didn't forget the password: " + Reason(error, "it refused"));
    return removed;
}

}  // namespace tolvane::secrets
