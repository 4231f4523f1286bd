/*
 * Finds or stores a text secret in the Secret Service through libsecret, refusing locked keyrings
 * rather than unlocking them. find_or_create_secret checks the attribute count and the session
 * bus, then runs find_or_create on a detached thread and waits at most the timeout. find_or_create
 * returns the oldest matching item's secret, or stores new_secret in the default keyring and
 * searches again. ItemQuery builds the schema and attribute table both searches share.
 */
#include "platform/secret_store.hpp"

#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>

#include <libsecret/secret.h>

namespace velmor::platform {
namespace {

// Deleters that let unique_ptr release GLib objects, hash tables, item lists with their items, and
// secret values on every return path.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// Takes ownership of the error: it is freed here once its message is appended, so callers must not
// touch it afterwards. A null error yields only the given text.
std::unexpected<std::string> failure(std::string_view what, GError* error) {
    std::string text(what);
    if (error != nullptr) {
        text += ": ";
        text += error->message;
        g_error_free(error);
    }
    return std::unexpected(std::move(text));
}

// Without a session bus GIO would start one of its own (dbus-launch), and a
// bus made for this process holds none of the player's keyrings.
bool session_bus_configured() {
    // An address in the environment counts even if nothing listens there; otherwise the default
    // socket under XDG_RUNTIME_DIR must exist, with any error in checking treated as absent.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return true;
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    return runtime_dir != nullptr && *runtime_dir != '\0' &&
           std::filesystem::exists(std::filesystem::path(runtime_dir) / "bus", ignored);
}

// The schema and attribute table of one item; both borrow the item's texts.
class ItemQuery {
public:
    // The schema and table point into item's strings and free none of them, so item must outlive
    // this query; the caller bounds the attribute count.
    explicit ItemQuery(const SecretEntry& item) : attributes_(g_hash_table_new(g_str_hash, g_str_equal)) {
        schema_.name = item.schema.c_str();
        schema_.flags = SECRET_SCHEMA_NONE;
        std::size_t index = 0;
        for (const auto& [name, value] : item.attributes) {
            schema_.attributes[index++] = {name.c_str(), SECRET_SCHEMA_ATTRIBUTE_STRING};
            g_hash_table_insert(attributes_.get(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
        }
    }

    const SecretSchema* schema() const { return &schema_; }
    GHashTable* attributes() const { return attributes_.get(); }

private:
    SecretSchema schema_{};
    HashTablePtr attributes_;
};

// The secret of the oldest matching item (ties broken by object path), so
// that two launchers which each created one settle on the same; nothing when
// no item matches. A locked item is an error: opening it would need a prompt.
std::expected<std::optional<std::string>, std::string> stored_secret(SecretService* service, const ItemQuery& query,
                                                                     GCancellable* cancellable) {
    GError* error = nullptr;
    // ALL returns every matching item rather than one, and LOAD_SECRETS loads their values so
    // secret_item_get_secret can return them.
    ItemListPtr items(secret_service_search_sync(
        service, query.schema(), query.attributes(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), cancellable, &error));
    if (error != nullptr) return failure("searching the Secret Service failed", error);
    SecretItem* chosen = nullptr;
    // Orders by creation time, then object path: of items created at 100 and 90, the one at 90
    // wins whatever its list position.
    auto order = [](SecretItem* item) {
        const char* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
        return std::tuple(secret_item_get_created(item), std::string_view(path != nullptr ? path : ""));
    };
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (chosen == nullptr || order(item) < order(chosen)) chosen = item;
    }
    if (chosen == nullptr) return std::nullopt;
    std::unique_ptr<SecretValue, SecretValueUnref> value(secret_item_get_secret(chosen));
    // A locked item is refused whether or not a value came back, and a null value is treated the
    // same way.
    if (secret_item_get_locked(chosen) || value == nullptr) {
        return std::unexpected(std::string("the keyring that holds the secret is locked"));
    }
    const char* text = secret_value_get_text(value.get());
    if (text == nullptr || *text == '\0') return std::unexpected(std::string("the stored secret is not a text"));
    return std::string(text);
}

std::expected<std::string, std::string> find_or_create(const SecretEntry& item, const std::string& new_secret,
                                                       GCancellable* cancellable) {
    GError* error = nullptr;
    GObjectPtr<SecretService> service(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, &error));
    if (service == nullptr) return failure("no Secret Service answered", error);

    ItemQuery query(item);
    auto found = stored_secret(service.get(), query, cancellable);
    if (!found) return std::unexpected(found.error());
    if (*found) return std::move(**found);

    // Creating a collection, or unlocking one, would prompt the player: only an
    // open default collection takes the new secret.
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error));
    // An error and a missing collection are told apart: the alias call can return null without an
    // error when no default keyring is set.
    if (error != nullptr) return failure("reading the default keyring failed", error);
    if (collection == nullptr) return std::unexpected(std::string("the Secret Service has no default keyring"));
    if (secret_collection_get_locked(collection.get())) {
        return std::unexpected(std::string("the default keyring is locked"));
    }
    // The length -1 makes libsecret take the text up to its terminating NUL.
    std::unique_ptr<SecretValue, SecretValueUnref> value(secret_value_new(new_secret.c_str(), -1, "text/plain"));
    GObjectPtr<SecretItem> created(secret_item_create_sync(collection.get(), query.schema(), query.attributes(),
                                                           item.label.c_str(), value.get(), SECRET_ITEM_CREATE_NONE,
                                                           cancellable, &error));
    if (created == nullptr) return failure("storing the secret failed", error);

    // Searching again rather than returning new_secret means that if another launcher stored an
    // item earlier, both settle on that older one.
    found = stored_secret(service.get(), query, cancellable);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(std::string("the stored secret cannot be found again"));
    return std::move(**found);
}

}  // namespace

std::expected<std::string, std::string> find_or_create_secret(const SecretEntry& item, const std::string& new_secret,
                                                              std::chrono::milliseconds timeout) {
    // The schema's fixed attribute array must end with a zeroed slot; with 32 slots, 31 attributes
    // pass and 32 are refused.
    if (item.attributes.size() >= std::size(SecretSchema{}.attributes)) {
        return std::unexpected(std::string("a secret takes at most 31 attributes"));
    }
    if (!session_bus_configured()) return std::unexpected(std::string("there is no session bus"));

    // The calls run on a thread of their own, so that a store that never
    // answers costs the caller `timeout` at most; the thread then gives up
    // through the cancellable and ends by itself.
    struct Work {
        SecretEntry item;
        std::string new_secret;
        GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
        std::promise<std::expected<std::string, std::string>> answer;
    };
    // Shared so the detached thread keeps item, secret, cancellable and promise alive after this
    // function returns on timeout.
    auto work = std::make_shared<Work>();
    work->item = item;
    work->new_secret = new_secret;
    auto answer = work->answer.get_future();
    std::thread([work] {
        work->answer.set_value(find_or_create(work->item, work->new_secret, work->cancellable.get()));
    }).detach();
    if (answer.wait_for(timeout) == std::future_status::ready) return answer.get();
    // Cancelling makes the blocking libsecret calls on the thread give up, after which it ends and
    // drops the last reference to Work.
    g_cancellable_cancel(work->cancellable.get());
    return std::unexpected("the Secret Service did not answer within " + std::to_string(timeout.count()) + " ms");
}

}  // namespace velmor::platform
